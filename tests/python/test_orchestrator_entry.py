"""The request entry as the host calls it: both module paths, positional and
named arguments, errors with code, message and location, host hooks and
their exceptions, and the nested-request wrapper."""
import gc
import uuid

import pytest

import tarnwick._engine as engine
import tarnwick._engine.components.orchestrator as pkg
from tarnwick._engine.components.orchestrator import orchestrator as mod
from tarnwick._engine.datamodel.expr_and_features.classes import LocalFeatures
from tarnwick._engine.shared import bravik, context_vars
from tarnwick._engine.shared.enums import LanguageEnum
from tarnwick._engine.shared.exceptions import ApplicationException, UserException

DUCKDB = LanguageEnum.DUCKDB


@pytest.fixture(autouse=True)
def request_context():
    engine.reset_context_vars()
    engine.set_user_context(bravik.Bravik.local())
    with mod._PassThroughServices():
        yield
    engine.reset_context_vars()


@pytest.mark.parametrize("where", [pkg, mod])
def test_positional_and_named_calls_answer_the_response_record(where):
    for call in (lambda: where.query_tw_helper("SELECT 1 AS X", DUCKDB, False, None, "default"),
                 lambda: where.query_tw_helper(query="SELECT 1 AS X", language=DUCKDB, reference="default")):
        engine.reset_context_vars()
        engine.set_user_context(bravik.Bravik.local())
        response = call()
        assert list(response) == ["data", "errors", "debug_mode", "reference"]
        assert response["errors"] is None and response["reference"] == "default"
        entries = list(response["data"]["default"])
        assert entries[0] == "user" and entries[-3:] == ["execution_id", "total_time_in_seconds", "step_index"]
        assert isinstance(response["data"]["default"]["execution_id"], uuid.UUID)
        assert where.get_details_from_response(response) is response["data"]["default"]


def test_the_five_calls_are_the_same_at_both_paths():
    for name in ("query_tw_helper", "safe_query_tw_helper", "with_query_error_handling",
                 "_with_query_error_handling_wrapper", "get_details_from_response"):
        assert getattr(pkg, name) is getattr(mod, name)


def test_errors_carry_code_message_and_location():
    with pytest.raises(UserException) as info:
        mod.query_tw_helper("SELECT a +* b FROM", DUCKDB, reference="default")
    assert info.value.code.startswith("SYNTAX-ERROR")
    assert info.value.location and info.value.location[0].line == 1
    with pytest.raises(ApplicationException) as info:
        mod.query_tw_helper("SELECT 1 AS X", DUCKDB)
    assert (info.value.code, info.value.message) == ("REFERENCE-REQUIRED", "Reference is required")
    with pytest.raises(TypeError):
        mod.query_tw_helper("SELECT 1 AS X", "no language", reference="default")


def test_python_hook_is_called_and_its_exception_crosses_unchanged():
    seen = []

    def hook(local_features):
        seen.append(local_features)
        return local_features

    response = mod.query_tw_helper("SELECT 1 AS X", DUCKDB, reference="default",
                                   transform_funcs={"local_features_parsing": hook})
    assert len(seen) == 1 and isinstance(seen[0], LocalFeatures)
    assert "local_features_parsing_after_transform" in response["data"]["default"]

    error = LookupError("from the hook")

    def failing(_):
        raise error

    engine.reset_context_vars()
    engine.set_user_context(bravik.Bravik.local())
    with pytest.raises(LookupError) as info:
        mod.query_tw_helper("SELECT 1 AS X", DUCKDB, reference="default",
                            transform_funcs={"local_features_parsing": failing})
    assert info.value is error

    engine.reset_context_vars()
    engine.set_user_context(bravik.Bravik.local())
    with pytest.raises(ApplicationException) as info:
        mod.query_tw_helper("SELECT 1 AS X", DUCKDB, reference="default",
                            transform_funcs={"local_features_parsing": lambda lf: 42})
    assert info.value.code == "TRANSFORM-FUNC-INVALID"


def test_nested_failures_name_reference_error_and_query():
    with pytest.raises(UserException) as info:
        mod.safe_query_tw_helper("SELECT a +* b FROM", DUCKDB, False, None, "nested", None, None)
    assert info.value.code == "INTERNAL-NESTED-QUERY-FAILED"
    message = info.value.message
    assert message.startswith("An internal query operation failed for reference 'nested'. Error: ('SYNTAX-ERROR")
    assert message.endswith(". Query: SELECT a +* b FROM")

    with pytest.raises(UserException) as info:
        mod.safe_query_tw_helper(query="SELECT 1 AS X", language=DUCKDB)
    assert info.value.message == ("An internal query operation failed for reference 'None'. Error: "
                                  "('REFERENCE-REQUIRED', 'Reference is required'). Query: SELECT 1 AS X")


def test_interruptions_pass_the_wrapper():
    def interrupted(*args, **kwargs):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        mod._with_query_error_handling_wrapper(interrupted, ("q",), {"reference": "r"})

    def hook(_):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        mod.safe_query_tw_helper("SELECT 1 AS X", DUCKDB, reference="default",
                                 transform_funcs={"local_features_parsing": hook})

    with pytest.raises(UserException) as info:
        mod._with_query_error_handling_wrapper(lambda: 1 / 0, (), {})
    assert info.value.message == ("An internal query operation failed for reference 'None'. "
                                  "Error: division by zero. Query: <unknown>")


def test_with_query_error_handling_keeps_name_and_doc():
    def documented(query, reference=None):
        """Documented."""
        return query

    wrapped = mod.with_query_error_handling(documented)
    assert (wrapped.__name__, wrapped.__doc__) == ("documented", "Documented.")
    assert wrapped("x") == "x"


def test_get_details_from_response_errors():
    response = {"data": {"a": {}, "b": {}}, "reference": "b"}
    assert mod.get_details_from_response(response, "a") is response["data"]["a"]
    cases = [
        ({"x": 1}, None, "DATA-NOT-FOUND", "Data not found in response={'x': 1}"),
        (response, "c", "REFERENCE-NOT-FOUND", "Reference c not found in ['a', 'b']"),
        ({"data": {}}, None, "REFERENCE-NOT-FOUND", "Reference not found in response={'data': {}}"),
    ]
    for resp, ref, code, message in cases:
        with pytest.raises(ApplicationException) as info:
            mod.get_details_from_response(resp, ref)
        assert (info.value.code, info.value.message) == (code, message)


def test_host_dispatches_an_action_list_it_parsed_itself():
    from tarnwick._engine.components.parser.antlr.models import AntlrActions
    from tarnwick._engine.shared.enums import CorvexActionType
    from tarnwick._engine.shared import context_vars as cv

    actions = AntlrActions.from_dict_list([{"action_type": CorvexActionType.USE_GLOBAL_PROPERTIES, "properties": {}}])
    assert pkg.exec_query(actions, DUCKDB, "USE x = 1") is None
    # Extraction reports its own entries first; the dispatcher's comes last.
    assert list(cv.get_output_data()["unknown"])[-1] == "local_features_parsing"
    with pytest.raises(UserException) as info:
        mod.exec_query(AntlrActions.from_dict_list([]), DUCKDB, "")
    assert info.value.code == "NO-ACTION-FOUND"


def test_a_list_the_record_shares_comes_back_as_one_python_list():
    # Every feature of this query reads the same aggregate, so the layer
    # plan gives all of them one recursive dependency list: the host gets
    # that list once, under every name, not one copy per feature.
    features = ", ".join(f"F{i} := SUM(V * {i}) GROUP BY K" for i in range(1, 4))
    response = mod.query_tw_helper(
        f"WITH K := INPUT(BIGINT), V := INPUT(BIGINT), {features} SELECT K, F1, F2, F3 "
        "FOR (K, V) := BIND_VALUES(ARRAY[ROW(1, 2)])", DUCKDB, reference="default")
    assert response["errors"] is None
    plan = response["data"]["default.default"]["compute features per layer (create)"]
    deps = plan["dependencies_recursive_explicit_nodes"]
    assert deps["F1"] is deps["F2"] is deps["F3"]
    assert "K" in deps["F1"] and len(deps["F1"]) == len(set(deps["F1"]))


@pytest.mark.parametrize("collecting", [True, False])
def test_converting_a_record_leaves_the_collector_as_it_found_it(collecting):
    # The collector waits while a record converts; the host's own setting
    # holds afterwards either way, and texts the record repeats come back
    # as equal strings.
    was = gc.isenabled()
    (gc.enable if collecting else gc.disable)()
    try:
        response = mod.query_tw_helper("SELECT 1 AS X, 'X' AS Y", DUCKDB, reference="default")
        assert gc.isenabled() is collecting
    finally:
        (gc.enable if was else gc.disable)()
    assert response["errors"] is None
    # A second conversion of the same record gives an equal one.
    assert context_vars.get_output_data() == response["data"]


def test_every_way_of_reading_the_response_reads_the_record():
    # The response's maps are made as they are read; whichever way the host
    # reads one, it reads what the same record converted whole holds.
    import copy
    import json
    import pickle
    text = lambda v: json.dumps(v, default=repr)
    readers = {
        "equality": lambda d: d,
        "json": text,
        "repr": lambda d: repr(d["default"]["namespace_resolution_log"]),
        "pprint": lambda d: __import__("pprint").pformat(d["default"]["local_feature_definition_dicts"]),
        "dict()": lambda d: text(dict(d)),
        "unpacking": lambda d: text({**d}),
        "union": lambda d: text(d | {}),
        "copy": lambda d: text(d.copy()),
        "values": lambda d: text(list(d.values())),
        "keys, then each": lambda d: [(k, text(d[k])) for k in d],
        "deepcopy": lambda d: text(copy.deepcopy(d["default"]["namespace_resolution_log"])),
        "pickle": lambda d: text(pickle.loads(pickle.dumps(d["default"]["antlr_actions_native"]))),
        "back into the engine": lambda d: text(mod.get_details_from_response({"data": d, "reference": "default"})),
    }
    for name, read in readers.items():
        engine.reset_context_vars()
        engine.set_user_context(bravik.Bravik.local())
        response = mod.query_tw_helper("SELECT 1 AS X, 'a' AS Y", DUCKDB, reference="default")
        assert read(response["data"]) == read(context_vars.get_output_data()), name
    # A map read in part, then whole.
    entries = response["data"]["default"]
    sql = entries["query_sql"]
    assert dict(entries.items())["query_sql"] is sql and entries.get("no such entry", 5) == 5
    assert entries.pop("query_sql") is sql and "query_sql" not in entries


def test_the_response_keeps_what_the_request_reported():
    # A next request on the same context adds to the context's record; the
    # response already handed out does not change.
    first = mod.query_tw_helper("SELECT 1 AS X", DUCKDB, reference="default")
    numbering = list(context_vars.get_output_data()["metadata"]["numbering"])
    mod.query_tw_helper("SELECT 2 AS X", DUCKDB, reference="default")
    assert first["data"]["metadata"]["numbering"] == numbering
    assert list(first["data"]) == ["default", "metadata", "default.default"]
