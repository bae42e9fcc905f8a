"""Texts that used to hold a parse for seconds end, on the Python roads too,
in an action list or a located error."""
import pytest

from tarnwick._engine.components.parser import parser_host, selvane
from tarnwick._engine.components.parser.antlr.models import ParserOpts
from tarnwick._engine.shared.exceptions import ApplicationException


def nested(depth, tail):
    return "SELECT " + "1+(" * depth + "1" + ")" * depth + tail


TEXTS = [
    ("brackets_20_error", nested(20, " +* 2"), False),
    ("brackets_60_error", nested(60, " +* 2"), False),
    ("brackets_99_error", nested(99, " +* 2"), False),
    ("brackets_99_valid", nested(99, " + 2"), True),
    ("three_valid_40_then_error", (nested(40, " + 2") + ";\n") * 3 + nested(40, " +* 2"), False),
    ("operator_chain_error", "SELECT " + "a + 1 * " * 3000 + "1 +* 2", False),
    ("statements_one_error", "SELECT a, b + 1 AS c;\n" * 300 + "SELECT 1 +* 2", False),
    ("case_nest_error", "SELECT " + "CASE WHEN a > 1 THEN " * 60 + "b" + " ELSE c END" * 60 + " +* 2", False),
    ("brackets_100000", "SELECT " + "1+(" * 100000 + "1" + ")" * 100000, False),
    ("ten_megabytes", "SELECT 1 -- " + "x" * (10 << 20), False),
]


@pytest.mark.parametrize("name, text, valid", TEXTS, ids=[t[0] for t in TEXTS])
def test_request_parse_ends_in_actions_or_a_located_error(name, text, valid):
    result = selvane.parse_actions(text, ParserOpts())
    assert result.is_success() == valid
    if not valid and name != "ten_megabytes":
        error = result.failure()
        assert error.code.startswith("SYNTAX-ERROR/")
        assert error.location and error.location[0].line >= 1


@pytest.mark.parametrize("name, text, valid", TEXTS, ids=[t[0] for t in TEXTS])
def test_host_driver_ends_in_actions_or_an_error(name, text, valid):
    if valid:
        parser_host.parse_query(text)
    else:
        with pytest.raises(ApplicationException) as raised:
            parser_host.parse_query(text)
        assert raised.value.code == "ERROR-WHILE-PARSING-CORVEX"


def test_too_complex_is_reported_at_the_error():
    text = nested(99, " +* 2")
    error = selvane.parse_actions(text, ParserOpts()).failure()
    assert error.code == "SYNTAX-ERROR/PARSE_TOO_COMPLEX"
    assert [(loc.line, loc.column) for loc in error.location] == [(1, len(text) - 3)]
