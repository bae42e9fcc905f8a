"""Type inference from Python: signature matching, the type error message
and the driver over a feature set, at the component's module path."""
import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.translator import inference as I
from tarnwick._engine.datamodel.expr_and_features.classes import Expression, LocalFeatures, create_feature_or_raise
from tarnwick._engine.datamodel.functions.function import FunctionConfig, register_function
from tarnwick._engine.datamodel.types.Type import deserialize_type
from tarnwick._engine.shared.enums import DataTypeEnum as D, LanguageEnum
from tarnwick._engine.shared.exceptions import UserException


def pyinf_f():
    return FunctionConfig(name="PYINF_F", positions=["x", "y"],
                          signatures={(D.BIGINT, D.BIGINT, D.BIGINT): None, (D.DOUBLE, D.DOUBLE, D.DOUBLE): None})


pyinf_f = register_function()(pyinf_f)


@pytest.fixture(autouse=True)
def fresh_context():
    engine.reset_context_vars()
    yield
    engine.reset_context_vars()


def feat(name, function, feature_type=None, **params):
    f = create_feature_or_raise(name=name, function=function, params=params)
    if feature_type:
        f.feature_type = deserialize_type(feature_type)
    return f


def test_signature_matching_takes_members_or_names():
    sigs = [(D.GUESS, D.VARCHAR), (D.BIGINT, D.BIGINT)]
    assert I.match_signature("f", [D.BIGINT], sigs) == "F.GUESS.VARCHAR"
    assert I.match_signature(function="F", param_types=["VARCHAR"], signatures=[(D.SQLSOURCE, D.JSON)]) == \
        "F.SQLSOURCE.JSON"
    assert I.match_signature("F", [D.SQLSOURCE], [(D.VARCHAR, D.JSON)]) is None
    assert I.match_signature("F", [], [(D.DATE, D.JSON)]) == "F.DATE.JSON"
    assert I.match_signature("F", [D.BIGINT], []) is None
    two = [(D.BIGINT, D.BIGINT, D.BIGINT), (D.VARCHAR, D.VARCHAR, D.VARCHAR)]
    assert I.find_first_mismatching_param({"x": D.BIGINT, "y": D.VARCHAR}, two) is None
    assert I.find_first_mismatching_param(param_types_dict={"x": "DOUBLE", "y": "BIGINT"},
                                          signatures=[(D.BIGINT, D.BIGINT, D.BIGINT)]) == "x"
    assert I.find_first_mismatching_param({}, []) is None


def test_type_error_message():
    assert I.format_type_error_message("PYINF_F", "f1", {"x": D.BIGINT, "y": D.VARCHAR}) == (
        "Unexpected parameter types in PYINF_F(BIGINT, VARCHAR) when defining feature f1. "
        "Expected: PYINF_F(BIGINT, BIGINT) -> BIGINT or PYINF_F(DOUBLE, DOUBLE) -> DOUBLE.")
    lf = LocalFeatures({})
    assert I.format_type_error_message(function="PYINF_F", feature_name="UNNAMED_FIELD_1",
                                       param_types_dict={"x": D.EMPTY}, feature=None, local_features=lf).startswith(
        "Unexpected parameter types in PYINF_F() when defining ")


def test_driver_types_the_closure_in_place():
    lf = LocalFeatures({
        "a": feat("a", "INPUT", "BIGINT"),
        "b": feat("b", "PYINF_F", x=Expression.Identifier("a"), y=Expression.LiteralBigint(2)),
        "c": feat("c", "PYINF_F", x=Expression.Identifier("b"), y=Expression.LiteralVarchar("no")),
    })
    lf.set_language(LanguageEnum.DUCKDB)
    out = I.compute_local_features_with_inferred_attributes(["b"], lf, False)
    assert out is lf
    assert str(lf.get("b").feature_type) == "BIGINT"
    assert lf.get("b").signature == "PYINF_F.BIGINT.BIGINT.BIGINT"
    assert lf.get("c").feature_type is None or lf.get("c").feature_type.is_unknown()

    with pytest.raises(UserException) as err:
        I.compute_local_features_with_inferred_attributes(feature_names=["c"], local_features=lf,
                                                          follow_feature_literals=False)
    assert err.value.code == "FUNCTION-SIGNATURE-UNKNOWN"
    assert err.value.extensions["feature_name"] == "c"

    for names, flag in ((["b"], None), ("b", False), ([1], True)):
        with pytest.raises(TypeError):
            I.compute_local_features_with_inferred_attributes(names, lf, flag)
