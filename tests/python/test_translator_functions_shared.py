"""The railroad generator of the variadic keyword forms, as Python hosts
reach it."""
import pytest

from tarnwick import _engine

shared = _engine.components.translator.functions.shared


def test_unbounded_railroad_of_concat():
    assert shared.generate_unbounded_railroad("CONCAT", "string") == (
        '\nDiagram(\n  Sequence(\n    Terminal("CONCAT"),\n    Terminal("("),\n    NonTerminal("string"),\n'
        '    Terminal(","),\n    OneOrMore(NonTerminal("string"), Terminal(",")),\n    Terminal(")"),\n  )\n)'
    )


def test_names_are_inserted_as_given_and_non_texts_refused():
    text = shared.generate_unbounded_railroad("A'B", "x y")
    assert 'Terminal("A\'B")' in text and text.count('NonTerminal("x y")') == 2
    with pytest.raises(TypeError):
        shared.generate_unbounded_railroad(1, "value")
    # The module keeps its other entries.
    assert callable(shared.date_unit)
