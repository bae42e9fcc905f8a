"""Function declarations as the declaration modules write them, their
documentation records and examples, lookups and the SQL helpers."""
import pytest

from tarnwick._engine.components.registry.functions import (
    get_function_config, get_function_inference_mode, get_function_positions, get_function_template_bigquery,
    get_function_template_datafusion, get_function_template_trino)
from tarnwick._engine.components.translator.utils import (
    generate_signatures, sanitize_static_data_in_query, sql_literal_string, wi_sql_factory)
from tarnwick._engine.datamodel.functions.example import example, examples_label
from tarnwick._engine.datamodel.functions.function import NOT_SUPPORTED, FunctionConfig, OperatorConfig, register_function
from tarnwick._engine.datamodel.functions.metadata import (
    ArrayType, DocGenericType, DocGenericTypeFamily, DocParam, DocReturn, DocSignature, FunctionDoc, OperatorDoc, Tag,
    _parse_argument, array)
from tarnwick._engine.datamodel.functions.ordering import get_member_display_order
from tarnwick._engine.datamodel.functions.registry import (
    get_function_registry, get_global_function_registry, get_local_function_registry, register_operator)
from tarnwick._engine.shared.context_vars import reset_context_vars
from tarnwick._engine.shared.enums import (
    DataTypeEnum as D, EvaluationModeEnum, FunctionCategoryEnum, InferenceModeEnum, LanguageEnum, RestrictionEnum)
from tarnwick._engine.shared.exceptions import ApplicationException, UserException


def py_times_function():
    return FunctionConfig(
        name="PY_TIMES", aliases=["PY_MUL"], category=FunctionCategoryEnum.MATH__ARITHMETIC,
        templates={LanguageEnum.SQL: "{{a}} * {{b}}", LanguageEnum.BIGQUERY: "MUL({{a}}, {{b}})",
                   LanguageEnum.DATAFUSION: NOT_SUPPORTED},
        positions=["a", "b"], evaluation_mode=[EvaluationModeEnum.DYNAMIC_FULL] * 2,
        signatures=generate_signatures(([D.INT, D.BIGINT], D.BIGINT, D.BIGINT)),
        doc=FunctionDoc.create(description="Multiplies", display_order=100,
                               signatures=[DocSignature(parameters=[DocParam("a", "T", "left")], return_type=DocReturn("T", "product"))]),
        examples=[examples_label("Basic"), example("PY_TIMES(2, 3)", "6", ("6", D.BIGINT), "Basic product")])


py_times_function = register_function()(py_times_function)


def py_times_op():
    return OperatorConfig(name="PY_TIMES_OP", display_name="*", category=FunctionCategoryEnum.MATH__ARITHMETIC,
                          doc=OperatorDoc.create(description="Infix product"), linked_functions=["PY_TIMES"])


py_times_op = register_operator()(py_times_op)


def test_declarations_are_found_by_name_and_alias():
    config = get_function_config("PY_MUL")
    assert config is get_global_function_registry().get_function("PY_TIMES")
    assert get_function_positions("PY_TIMES") == ["a", "b"]
    assert get_function_inference_mode("PY_TIMES") == InferenceModeEnum.UNSPECIFIED
    assert list(config.signatures) == [(D.INT, D.BIGINT, D.BIGINT), (D.BIGINT, D.BIGINT, D.BIGINT)]
    assert config.doc.description == "Multiplies" and len(config.examples) == 2
    assert get_global_function_registry().operators["PY_TIMES_OP"].linked_functions == ["PY_TIMES"]
    assert get_function_template_trino("PY_TIMES") == "{{a}} * {{b}}"
    assert get_function_template_bigquery("PY_TIMES") == "MUL({{a}}, {{b}})"
    with pytest.raises(UserException) as err:
        get_function_template_datafusion("PY_TIMES")
    assert err.value.code == "FUNCTION-NOT-SUPPORTED-IN-DIALECT"
    with pytest.raises(ApplicationException):
        register_function()(py_times_function)


def test_request_local_functions_are_dropped_by_the_reset():
    get_local_function_registry().add_function_as_json("PY_UDF", '{"positions": ["x"]}')
    assert get_function_registry().is_function_registered_or_alias("PY_UDF")
    reset_context_vars()
    assert not get_function_registry().is_function_registered_or_alias("PY_UDF")


def test_generate_signatures_with_constraint():
    sigs = generate_signatures(([D.INT, D.BIGINT], [D.INT, D.BIGINT], D.BOOLEAN), constraint=lambda p, r: p[0] == p[1])
    assert sigs == {(D.INT, D.INT, D.BOOLEAN): {}, (D.BIGINT, D.BIGINT, D.BOOLEAN): {}}


def test_documentation_records_are_immutable_and_typed():
    doc = FunctionDoc.create(tags={Tag.SKIP_HOMEPAGE}, see_also=["[x](y)"])
    assert doc.tags == frozenset({Tag.SKIP_HOMEPAGE}) and doc.see_also == ("[x](y)",)
    assert FunctionDoc.create() == FunctionDoc.create(tags=set(), signatures=[], see_also=[])
    with pytest.raises(TypeError):
        FunctionDoc.create(tags=[Tag.SKIP_HOMEPAGE])
    with pytest.raises(AttributeError):
        doc.description = "changed"
    with pytest.raises(TypeError):
        DocParam("a", 3, "d")
    assert DocGenericType("T", DocGenericTypeFamily.CUSTOM, custom_types=(D.DATE, D.TIMESTAMP)).display() == \
        "Custom types: DATE | TIMESTAMP"
    assert DocGenericTypeFamily.NUMERIC.value == "numeric"
    assert str(ArrayType(ArrayType("T"))) == "ARRAY<ARRAY<T>>"
    with pytest.raises(TypeError, match="Cannot create ArrayType with plain str element: 'T'"):
        array("T")
    assert str(array(D.BIGINT)) == "ARRAY<BIGINT>"
    arg = _parse_argument(("number1", "First number to add"))
    assert (arg.name, arg.optional, arg.default, arg.type) == ("number1", False, None, None)
    with pytest.raises(TypeError, match="^'optional' must be bool, got str$"):
        _parse_argument(("n", "d", "yes"))


def test_examples_and_display_order():
    e = example("ADD(1.0e0, 2.0e0)", "3.0e0", (3.0, D.DOUBLE, 5), "float", restrictions=[RestrictionEnum.TRINO])
    assert e.out == ("3.0", D.DOUBLE, 5) and e.restrictions == [RestrictionEnum.TRINO]
    assert example("x", "y", (None, D.BIGINT), "n").out == ("NULL", D.BIGINT, None)
    assert example("x", "y", "text", "n").out == ("text", None, None)
    with pytest.raises(ApplicationException, match="Invalid out tuple length: 4, expected 2 or 3"):
        example("x", "y", (1, 2, 3, 4), "n")
    assert examples_label().name == ""
    assert get_member_display_order(FunctionCategoryEnum.JSON) == 40
    assert get_member_display_order(FunctionCategoryEnum.UDF) == 69
    with pytest.raises(TypeError):
        get_member_display_order("JSON")


@pytest.mark.parametrize("language,text,literal", [
    (LanguageEnum.DUCKDB, "a'b", "'a''b'"),
    (LanguageEnum.BIGQUERY, "a'b\\", "'a\\'b\\\\'"),
])
def test_sql_boundary(language, text, literal):
    assert sql_literal_string(text, language=language) == literal
    assert wi_sql_factory(language=LanguageEnum.TRINO)('x"y') == '"x""y"'
    assert sanitize_static_data_in_query("it's", LanguageEnum.TRINO) == "it''s"
