"""The SQL writer's query module from Python: literal display by keyword,
the TRINO interval template against Jinja2, the literals in the dialects'
syntax checkers, plan stages, and the renderer with a Python template getter."""
import jinja2
import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.translator import query as Q
from tarnwick._engine.datamodel.expr_and_features.classes import Expression, LocalFeatures, create_feature_or_raise
from tarnwick._engine.datamodel.types.Type import ScalarType
from tarnwick._engine.shared.enums import CteTypeEnum, LanguageEnum
from tarnwick._engine.shared.exceptions import ApplicationException, UserException

import sql_syntax_check

TRINO_INTERVAL = "(\n" + "\n".join(" " * 16 + line for line in [
    "{% if years != 0 or months != 0 %}",
    "INTERVAL '{{ years }}-{{ months }}' YEAR TO MONTH",
    "{% endif %}",
    "{% if years != 0 or months != 0 %}{% if days != 0 or hours != 0 or minutes != 0 or total_seconds != 0 %}"
    " + {% endif %}{% endif %}",
    "{% if days != 0 or hours != 0 or minutes != 0 or total_seconds != 0 %}",
    "INTERVAL '{{ days }} {{ hours }}:{{ minutes }}:{{ total_seconds }}' DAY TO SECOND",
    "{% endif %}",
    "{% if years == 0 and months == 0 and days == 0 and hours == 0 and minutes == 0 and total_seconds == 0 %}",
    "INTERVAL '0' DAY",
    "{% endif %}"]) + "\n" + " " * 12 + ")"

UNITS = ["YEARS", "MONTHS", "DAYS", "HOURS", "MINUTES", "SECONDS", "MILLISECONDS", "MICROSECONDS", "NANOSECONDS"]


@pytest.fixture(autouse=True)
def fresh_context():
    engine.reset_context_vars()
    yield
    engine.reset_context_vars()


def interval(parts):
    return Expression.Literal(value=" ".join(f"{n} {u}" for n, u in zip(parts, UNITS) if n), type_=ScalarType(name="INTERVAL"))


@pytest.mark.parametrize("parts", [(1, 2), (0, 0, 3, 4, 5, 6, 0, 7), (0, 0, 0, 0, 0, 0, 1), (1, 0, 2, 0, 0, 3), (), (0, 0, 0, 0, 0, 90)])
def test_trino_interval_renders_as_jinja2_renders_it(parts):
    padded = list(parts) + [0] * (9 - len(parts))
    y, mo, d, h, mi, s, ms, us, ns = padded
    values = dict(years=y, months=mo, days=d, hours=h, minutes=mi, total_seconds=s + ms / 1000 + us / 1e6 + ns / 1e9)
    expected = jinja2.Environment().from_string(TRINO_INTERVAL).render(**values)
    assert Q.display_literal_token(node=interval(parts), language=LanguageEnum.TRINO) == expected
    assert engine.render_template(TRINO_INTERVAL, values) == expected


def test_literals_by_keyword_and_refusals():
    assert Q.display_literal_token(node=7, language=LanguageEnum.DUCKDB) == "7"
    assert Q.display_literal_token(Expression.LiteralVarchar("it''s"), LanguageEnum.BIGQUERY) == "'it\\'s'"
    assert Q._format_double_corvex(value=1.0) == "1e0"
    assert Q._format_double_corvex(value=float("nan")) == "'NaN'::DOUBLE"
    with pytest.raises(ApplicationException) as err:
        Q.display_literal_token(node=interval((0, 0, -1)), language=LanguageEnum.CORVEX)
    assert err.value.code == "DISPLAY-LITERAL-TOKEN-UNSUPPORTED"


@pytest.mark.skipif(not sql_syntax_check.available(), reason="SQL syntax checkers not installed (scripts/setup)")
def test_syntax_checker_helper():
    literal = Q.display_literal_token(node=interval((1, 2, 3)), language=LanguageEnum.TRINO)
    assert sql_syntax_check.syntax_error("TRINO", f"SELECT {literal} AS v") == ""
    assert sql_syntax_check.syntax_error("BIGQUERY", "SELECT FROM (") != ""


def feat(name, function, **params):
    return create_feature_or_raise(name=name, function=function, params=params)


def test_plan_stage_and_where_by_layer():
    lf = LocalFeatures({"a": feat("a", "INPUT"), "u": feat("u", "UNNEST", x=Expression.Identifier("a"))})
    stage = Q.compute_query_plan_stage(layer=1, identifiers=["a", "u"], options=[], layer_for_feature_min={"a": 0, "u": 1},
                                       local_features=lf)
    assert stage.cte_type == CteTypeEnum.UNNEST
    assert (stage.fields_or_features_to_compute, stage.fields_or_features_to_report) == (["u"], ["a"])
    where = Q.get_where_by_layer(layer_for_feature_min={"a": 0, "u": 1}, where=Expression.Identifier("u"), local_features=lf)
    assert sorted(where) == [0, 1]
    assert where[1].is_array()


def test_renderer_with_a_python_getter():
    lf = LocalFeatures({"a": feat("a", "INPUT"), "s": feat("s", "PY_ADD", x=Expression.Identifier("a"))})
    templates = {"PY_ADD": "{{ jexpr(p('x')) }} + 1", "INPUT": None}
    jexpr = Q.jexpr_factory(local_features=lf, language=LanguageEnum.DUCKDB, explicit_nodes=["a"],
                            get_function_template_func=lambda name: templates[name])
    assert jexpr(Expression.Identifier("s")) == '"a" + 1'
    assert jexpr(Expression.Identifier("s"), check_explicit_node=False, forced_explicit_nodes=["s"]) == '"s"'
    odd = Q.jexpr_factory(local_features=lf, language=LanguageEnum.DUCKDB, get_function_template_func=lambda name: 5)
    with pytest.raises(UserException) as err:
        odd(Expression.Identifier("s"))
    assert err.value.code == "UNSUPPORTED-TEMPLATE-TYPE"
