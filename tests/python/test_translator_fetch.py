"""The translation pipeline from Python: both functions at their module path,
by position and by name, an "inference_only" translation (no writer needed),
the refusals, and (name, type) pairs handed out as tuples."""
import pytest

from tarnwick._engine.components.translator import fetch
from tarnwick._engine.components.translator.fetch import (FetchSqlQueryOutput, compute_sql_query_inputs_and_outputs,
                                                          fetch_sql_query)
from tarnwick._engine.datamodel.expr_and_features import classes
from tarnwick._engine.datamodel.expr_and_features.classes import (Expression, LocalFeatures, create_feature_or_raise,
                                                                 feature_names_to_expr)
from tarnwick._engine.datamodel.misc.QueryAttributes import QueryAttributes
from tarnwick._engine.datamodel.types.Type import ScalarType
from tarnwick._engine.shared.context_vars import get_output_data, get_output_data_stack, reset_context_vars
from tarnwick._engine.shared.enums import LanguageEnum
from tarnwick._engine.shared.exceptions import ApplicationException


def typed(name, function, type_name, **params):
    f = create_feature_or_raise(name=name, function=function, params=params)
    f.feature_type = ScalarType(name=type_name)
    return f


def small_set():
    return LocalFeatures({
        "a": typed("a", "INPUT", "BIGINT"),
        "v": typed("v", "BIND_VALUE", "BOOLEAN"),
        "vs": typed("vs", "BIND_SQL", "BIGINT", features=feature_names_to_expr(["a"])),
    })


def attributes(select, hidden=()):
    return QueryAttributes(select=feature_names_to_expr(list(select)), select_hidden=feature_names_to_expr(list(hidden)))


@pytest.fixture(autouse=True)
def fresh_context():
    reset_context_vars()
    # Types are given explicitly: inference has nothing to do.
    classes._override_local_features_operation("infer_attributes", lambda local_features, *args, **kwargs: None)
    yield
    classes._restore_local_features_operation("infer_attributes")
    reset_context_vars()


def pipeline_entries(namespace):
    """Entry names the pipeline wrote, without the layer planning's audit."""
    return [k for k in get_output_data()[namespace] if not k.startswith("ast_layering_audit")]


EXPECTED_INPUTS = [("v", "BOOLEAN"), [("a", "BIGINT")]]


def test_inference_only_by_position_and_by_name():
    by_position = fetch_sql_query(attributes(["a"], ["a"]), small_set(), None, LanguageEnum.DUCKDB, ["inference_only"],
                                  False, "q")
    assert isinstance(by_position, FetchSqlQueryOutput)
    assert by_position.query == ""
    assert by_position.inputs == EXPECTED_INPUTS
    assert by_position.outputs == [("a", "BIGINT")]
    assert isinstance(by_position.outputs[0], tuple) and isinstance(by_position.inputs[1][0], tuple)
    assert pipeline_entries("q") == ["fetch_sql_query: params"]
    assert get_output_data()["q"]["fetch_sql_query: params"]["features_non_affected"] == []
    assert get_output_data_stack() in (None, [])

    reset_context_vars()
    by_name = fetch_sql_query(reference="q", options=["inference_only"], language=LanguageEnum.SNOWFLAKE,
                              local_features_specific=small_set(), query_attributes=attributes(["a"]))
    assert by_name == by_position
    assert by_name.model_dump() == {"query": "", "inputs": EXPECTED_INPUTS, "outputs": [("a", "BIGINT")]}


def test_refusals_and_bound():
    assert fetch.MAX_REFERENCE_RECURSION == 10
    with pytest.raises(ApplicationException) as err:
        fetch_sql_query(attributes(["a"]), small_set(), reference=None)
    assert (err.value.code, err.value.message) == ("LANGUAGE-REQUIRED", "Language must be provided")
    with pytest.raises(ApplicationException) as err:
        fetch_sql_query(attributes(["a"]), small_set(), language=LanguageEnum.TRINO)
    assert (err.value.code, err.value.message) == ("REFERENCE-REQUIRED", "Reference is required")
    assert get_output_data_stack() in (None, [])
    with pytest.raises(TypeError):
        fetch_sql_query({"select": []}, small_set(), language=LanguageEnum.TRINO, reference="q")


def test_inputs_and_outputs_by_position_and_by_name():
    lf = small_set()
    qa = attributes(["missing", "a"], ["v"])
    by_position = compute_sql_query_inputs_and_outputs(qa, lf)
    by_name = compute_sql_query_inputs_and_outputs(local_features=lf, query_attributes=qa)
    assert by_position == by_name
    assert by_name.query == "" and by_name.inputs == EXPECTED_INPUTS and by_name.outputs == [("a", "BIGINT")]

    untyped = LocalFeatures({"x": create_feature_or_raise(name="x", function="INPUT", params={})})
    with pytest.raises(ApplicationException) as err:
        compute_sql_query_inputs_and_outputs(attributes(["x"]), untyped)
    assert err.value.code == "FEATURE-TYPE-REQUIRED"
    no_features = LocalFeatures({"b": typed("b", "BIND_SQL", "BIGINT", other=Expression.Empty())})
    with pytest.raises(KeyError):
        compute_sql_query_inputs_and_outputs(attributes([]), no_features)


def test_output_record_is_built_by_name():
    out = FetchSqlQueryOutput(query="SELECT 1", inputs=[("v", "BOOLEAN")], outputs=[])
    assert out.inputs == [("v", "BOOLEAN")] and out.query == "SELECT 1"
    with pytest.raises(TypeError):
        FetchSqlQueryOutput("SELECT 1", [], [])
