"""render_template from Python: errors, values crossing the boundary."""
import pytest

from tarnwick import _engine

import template_mocks as mocks


class Boom(Exception):
    pass


def test_python_errors_raised_by_callables_pass_through_unchanged():
    def fail():
        raise Boom("from the host")

    with pytest.raises(Boom, match="from the host"):
        _engine.render_template("{{ fail() }}", {"fail": fail})


def test_template_errors_name_the_line():
    with pytest.raises(_engine.TemplateSyntaxError, match="line 3"):
        _engine.render_template("a\nb\n{% for %}", {})
    with pytest.raises(_engine.UndefinedError, match="'nothing' is undefined.*line 2"):
        _engine.render_template("ok\n{{ nothing.attr }}", {})
    with pytest.raises(_engine.TemplateError):
        _engine.render_template("{{ 1 + 'a' }}", {})


def test_values_round_trip_through_host_callables():
    seen = []

    def record(*args, **kwargs):
        seen.append((args, kwargs))
        return {"back": [1, 2.5, None, "x"]}

    out = _engine.render_template(
        "{{ record([1, 'a'], {'k': none}, flag=true, big=12345678901234567890)['back'] }}", {"record": record})
    assert out == "[1, 2.5, None, 'x']"
    assert seen == [(([1, "a"], {"k": None}), {"flag": True, "big": 12345678901234567890})]


def test_engine_objects_handed_to_python_stay_callable():
    out = _engine.render_template(
        "{% macro m(x, y='d') %}<{{ x }}{{ y }}>{% endmacro %}{{ apply(m, 1) }}{{ apply(m, 2, y=3) }}",
        {"apply": mocks.apply})
    assert out == "<1d><23>"


def test_string_valued_enum_members_equal_their_text():
    out = _engine.render_template(
        "{{ lang == 'DUCKDB' }} {{ lang }} {{ lang in ['DUCKDB'] }} {{ lang == other }}",
        {"lang": mocks.LanguageEnum.DUCKDB, "other": mocks.LanguageEnum.TRINO})
    assert out == "True LanguageEnum.DUCKDB True False"
