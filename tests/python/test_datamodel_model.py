"""The core model as the host sees it: types, expressions, features, local
feature sets and the registry-row converters."""
import subprocess
import sys
import uuid

import pytest

from tarnwick._engine.datamodel.expr_and_features.classes import (
    ArrayExpr, Expression, Feature, LiteralExpr, LocalFeatures, create_feature_or_raise,
    expr_to_feature_names, feature_names_to_expr)
from tarnwick._engine.datamodel.features.converters import (
    Feature_to_SQLMFeature, Feature_to_SQLMFeatureComputed, SQLMFeature_to_Feature, dict_to_expr, expr_to_dict)
from tarnwick._engine.datamodel.types.definitions import get_data_type_string, type_mappings
from tarnwick._engine.datamodel.types.Type import (
    ArrayType, RowField, RowType, ScalarType, UnknownType, deserialize_type)
from tarnwick._engine.datamodel.types.unification import unify_types
from tarnwick._engine.shared.enums import DataTypeEnum, FeatureStatusEnum, LanguageEnum
from tarnwick._engine.shared.exceptions import ApplicationException


def test_types_serialize_per_language_and_round_trip():
    row = RowType(fields=[RowField(name="UserId", field_type=ScalarType(name="BIGINT")),
                          RowField(name='x" INT, "y', field_type=ArrayType(element_type=ScalarType(name="VARCHAR")))])
    assert row.serialize(LanguageEnum.TRINO) == 'ROW(userid BIGINT, "x"" int, ""y" ARRAY(VARCHAR))'
    assert row.serialize(language=LanguageEnum.DUCKDB) == 'ROW("userid" BIGINT, "x"" int, ""y" VARCHAR[])'
    assert row.serialize(LanguageEnum.BIGQUERY) == 'STRUCT<userid INT64, `x" int, "y` ARRAY<STRING>>'
    text = row.serialize(LanguageEnum.CORVEX)
    assert deserialize_type(text).serialize(LanguageEnum.CORVEX) == text
    dec = ScalarType(name="DECIMAL", width=10, scale=2, entity="PRICES")
    assert dec.serialize(LanguageEnum.CORVEX) == "DECIMAL(10,2)#PRICES"
    assert dec.serialize(LanguageEnum.CORVEX, include_parameters=False) == "DECIMAL#PRICES"
    assert deserialize_type("DECIMAL(10,2)#PRICES") == dec
    assert UnknownType().is_unknown() and not UnknownType().is_xxxint()
    assert get_data_type_string("DOUBLE", "BIGQUERY") == "FLOAT64"
    assert set(type_mappings) == {LanguageEnum.DUCKDB, LanguageEnum.BIGQUERY, LanguageEnum.DATAFUSION_ARROW}


def test_unify_types_raises_through_the_callers_callback():
    def raise_fn(code, message):
        raise ApplicationException(code, message)

    with pytest.raises(ApplicationException) as err:
        unify_types([ScalarType(name="INT"), ScalarType(name="DECIMAL", width=10, scale=2)],
                    error_code="IF-MIXED-TYPES", error_message="IF() true_value and false_value must have the same type",
                    raise_fn=raise_fn)
    assert err.value.code == "IF-MIXED-TYPES"
    assert err.value.message == "IF() true_value and false_value must have the same type: ['INT', 'DECIMAL(10,2)']"
    first = ScalarType(name="BIGINT", entity="USERS")
    assert unify_types([first, ScalarType(name="INT")], error_code="X", error_message="m", raise_fn=raise_fn) is first


def test_expressions_and_features_are_shared_reference_objects():
    ident = Expression.Identifier("A")
    f = create_feature_or_raise(name="B", function="ADD", params={"x": ident, "y": Expression.LiteralBigint(1)})
    assert f.params["x"] is ident
    copy = f.model_copy(update={"name": "C"})
    assert (copy.name, f.name) == ("C", "B")
    assert copy.params["x"] is ident
    assert Feature.model_fields[:4] == ["name", "function", "params", "feature_type"]
    f.feature_type = ScalarType(name="BIGINT")
    assert f.feature_type == ScalarType(name="BIGINT")
    with pytest.raises(TypeError):
        f.name = 3

    lf = LocalFeatures({"B": f})
    other = LocalFeatures(features={"B": f})
    assert lf["B"] is other["B"]
    clone = lf.clone()
    clone["B"].name = "CHANGED"
    assert lf["B"].name == "B"
    assert (lf | LocalFeatures({"C": copy}))["C"] is copy
    assert lf.get("missing") is None and lf.get("B") is f and lf.values() == [f] and list(lf) == ["B"]
    lf.update({"C": copy})
    assert lf.keys() == ["B", "C"]
    assert feature_names_to_expr(["A", "B"]) == Expression.IdentifierList(["A", "B"])
    assert expr_to_feature_names(Expression.IdentifierList(["A", "B"])) == ["A", "B"]
    assert not Expression.Empty()
    lit = LiteralExpr(value=5, type=DataTypeEnum.BIGINT)
    assert lit.get_value_int() == 5 and lit.get_type().is_bigint()


def test_hub_operations_name_the_missing_component():
    # The components register on a process's first request, so the check runs
    # in a fresh interpreter where none has run yet.
    program = """
from tarnwick._engine.datamodel.expr_and_features.classes import LocalFeatures
from tarnwick._engine.shared.exceptions import ApplicationException
try:
    LocalFeatures().rewrite_macros()
except ApplicationException as err:
    print(err.code)
    print(err.message)
"""
    out = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, check=True).stdout
    code, message = out.split("\n", 1)
    assert code == "LOCAL-FEATURES-OPERATION-NOT-REGISTERED"
    assert "variant, macro, UDF and prepared-statement rewrites" in message


def test_feature_rows_round_trip():
    f = create_feature_or_raise(name="NS.F", function="ADD",
                                params={"a": Expression.Identifier("IN"), "t": Expression.LiteralType(deserialize_type("ARRAY<DATE>"))})
    f.id = uuid.uuid4()
    f.feature_type = deserialize_type("BIGINT#USERS")
    f.status = FeatureStatusEnum.ACTIVE
    f.dependencies = {"IN": 1}
    lf = LocalFeatures({"IN": create_feature_or_raise(name="IN", function="INPUT")})
    row, computed = Feature_to_SQLMFeature(f), Feature_to_SQLMFeatureComputed(f, lf)
    assert row.params == {"a": {"kind": "IDENTIFIER", "value": "IN"},
                          "t": {"kind": "LITERAL", "type": "TYPE", "value": "ARRAY<DATE>"}}
    assert computed.inputs == ["IN"] and computed.datatype == "BIGINT#USERS"
    back = SQLMFeature_to_Feature(row, computed)
    assert back.id == f.id and back.status == FeatureStatusEnum.ACTIVE and back.feature_type == f.feature_type
    assert back.params["t"].get_value_type() == deserialize_type("ARRAY<DATE>")
    with pytest.raises(ApplicationException) as err:
        expr_to_dict(5)
    assert err.value.message == "5 must be an Expr, not <class 'int'>."
    assert dict_to_expr({"kind": "ARRAY", "value": []}) == ArrayExpr(value=[])


def test_request_context_hands_out_empty_local_feature_sets():
    from tarnwick._engine.shared.context_vars import get_local_features_base
    base = get_local_features_base()
    assert isinstance(base, LocalFeatures) and base.keys() == []
