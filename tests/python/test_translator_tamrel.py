"""Function-call extraction as the host sees it: canonical names and
padding visible in the caller's list, the argument-count error, potential
macro or user-function calls, the very expression objects of known ids, the
type errors with Python's printed forms, and locations."""
import pytest

from tarnwick._engine.components.translator import tamrel
from tarnwick._engine.components.translator.tamrel import (
    _extract_location, _param_to_expr, extract_function_call)
from tarnwick._engine.datamodel.expr_and_features.classes import ArrayExpr, Expression
from tarnwick._engine.datamodel.functions.function import FunctionConfig, register_function
from tarnwick._engine.datamodel.functions.registry import get_local_function_registry
from tarnwick._engine.datamodel.misc.models import Location
from tarnwick._engine.shared.context_vars import reset_context_vars
from tarnwick._engine.shared.enums import FunctionCategoryEnum, LanguageEnum
from tarnwick._engine.shared.exceptions import UserException


@register_function()
def _py_clamp():
    return FunctionConfig(name="PY_TAMREL_CLAMP", aliases=["PY_TAMREL_BOUND"], category=FunctionCategoryEnum.INTERNAL,
                          templates={LanguageEnum.SQL: "x"}, positions=["value", "low", "high"])


@pytest.fixture(autouse=True)
def _fresh_request():
    yield
    reset_context_vars()


def test_module_binds_its_names():
    for name in ("get_function_positions", "ArrayExpr", "Expr", "Expression", "get_function_registry", "Location",
                 "invalid_argument_count"):
        assert hasattr(tamrel, name), name


def test_registered_call_pads_the_callers_list():
    stored = Expression.Identifier("stored")
    params = ["ID_A"]
    call = {"function": "PY_TAMREL_BOUND", "params": params}
    result = extract_function_call(call, {"ID_A": stored}, "F")
    assert result["function"] == "PY_TAMREL_CLAMP" and result["original_function_name"] == "PY_TAMREL_BOUND"
    assert list(result["params"]) == ["value", "low", "high"]
    assert result["params"]["value"] is stored
    assert not result["params"]["low"] and not result["params"]["high"]
    assert params == ["ID_A", None, None] and call["params"] is params


def test_too_many_arguments():
    call = {"function": "PY_TAMREL_CLAMP", "params": ["a", "b", "c", "d"], "start_line": 2, "start_column": 3,
            "stop_line": 2, "stop_column": 8}
    with pytest.raises(UserException) as err:
        extract_function_call(call, {}, "F")
    assert err.value.code == "INVALID-ARGUMENT-COUNT"
    assert err.value.message == "Function PY_TAMREL_CLAMP() expects 3 arguments but 4 were provided"
    assert err.value.location == [Location(line=2, column=3), Location(line=2, column=8)]
    assert err.value.extensions["feature_name"] == "F"
    assert call["params"] == ["a", "b", "c", "d"]


def test_unknown_and_local_names():
    result = extract_function_call({"function": "my_macro", "params": [None, "x", []]}, {}, "F")
    assert result["function"] == "POTENTIAL_MACRO_OR_UDF" and "original_function_name" not in result
    assert list(result["params"]) == ["function", "position_0", "position_1", "position_2"]
    assert result["params"]["function"] == Expression.Identifier("my_macro")
    assert not result["params"]["position_0"] and not result["params"]["position_2"]
    get_local_function_registry().add_function_as_json("PY_TAMREL_UDF", '{"positions": ["p"]}')
    assert extract_function_call({"function": "PY_TAMREL_UDF", "params": []}, {}, "F")["function"] == "PY_TAMREL_UDF"


def test_param_to_expr():
    stored = Expression.Identifier("s")
    assert _param_to_expr("ID_X", {"ID_X": stored}) is stored
    nested = _param_to_expr([["a"], ["b", None]], {})
    assert isinstance(nested, ArrayExpr) and all(isinstance(e, ArrayExpr) for e in nested.get_inner_exprs())
    cases = [(5, "<class 'int'>: 5"), (("a", "b"), "<class 'tuple'>: ('a', 'b')"),
             (["a", ("b",)], "<class 'tuple'>: ('b',)"), ({"k": 1}, "<class 'dict'>: {'k': 1}")]
    for param, printed in cases:
        with pytest.raises(TypeError) as err:
            _param_to_expr(param, {})
        assert str(err.value) == "param must be str, list, or None, not " + printed


def test_extract_location():
    assert _extract_location({}) == []
    assert _extract_location({"start_line": 1, "start_column": 2}) == []
    assert _extract_location({"start_line": 1, "start_column": 2, "stop_line": 1, "stop_column": 2}) == [
        Location(line=1, column=2)]
    assert _extract_location({"start_line": "3", "start_column": 2.5, "stop_line": 4, "stop_column": 0}) == [
        Location(line=3, column=2), Location(line=4, column=0)]
    with pytest.raises(ValueError, match="invalid literal for int"):
        _extract_location({"start_line": "x", "start_column": 2, "stop_line": 4, "stop_column": 0})
