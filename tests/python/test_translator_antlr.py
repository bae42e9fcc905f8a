"""Feature extraction's building blocks as the host sees them: action
selection returning the host's own records, the collected feature values,
the literal helpers and the namespace step writing its stamps into the
host's dicts."""
import pytest

from tarnwick._engine.components.actions.utils import select_antlr_actions
from tarnwick._engine.components.parser.antlr.models import AntlrAction
from tarnwick._engine.components.translator.antlr import (
    LITERAL_EQUIVALENTS, _get_applicable_properties, _property_is_null, add_absolute_names_to_antlr_features,
    get_antlr_features_from_antlr_actions, get_value_with_the_right_type, is_strict_true_false,
    parse_interval_string)
from tarnwick._engine.shared.context_vars import reset_context_vars
from tarnwick._engine.shared.enums import CorvexActionType as A, DataTypeEnum as D
from tarnwick._engine.shared.exceptions import UserException


def test_select_antlr_actions_returns_the_hosts_records():
    actions = [AntlrAction.from_dict({"action_type": A.CREATE_FEATURE, "query_num": 1}),
               AntlrAction.from_dict({"action_type": A.SELECT_FEATURES, "query_num": 2}),
               AntlrAction.from_dict({"action_type": A.CREATE_FEATURE})]
    selected = select_antlr_actions(actions, {"action_type": A.CREATE_FEATURE})
    assert selected == [actions[0], actions[2]] and selected[0] is actions[0]
    assert select_antlr_actions(actions, {"query_num": None}) == [actions[2]]
    assert select_antlr_actions(actions, {}) == []


def test_collection_and_property_merge():
    assert _property_is_null((None, None)) and not _property_is_null(False)
    assert _get_applicable_properties({"mode_overwrite": False}, {"mode_overwrite": True, "query": "x"}) == {
        "mode_overwrite": False}
    entry = {"feature_name": "ID_1", "feature_used": "A"}
    actions = [AntlrAction.from_dict({"action_type": A.CREATE_FEATURES, "query_num": 1, "features": [entry],
                                      "properties": {"namespace_in": "TW.NS"}}),
               AntlrAction.from_dict({"action_type": A.SELECT_FEATURES, "features": ["A"]})]
    values = get_antlr_features_from_antlr_actions(actions, {})
    assert values == [{"feature_name": "ID_1", "feature_used": "A", "properties": {"namespace_in": "TW.NS"},
                       "query_num": 1, "to_select": True}]
    assert entry == {"feature_name": "ID_1", "feature_used": "A"}


def test_literal_helpers():
    assert LITERAL_EQUIVALENTS["IntegerLiteral"] == D.BIGINT and len(LITERAL_EQUIVALENTS) == 34
    assert get_value_with_the_right_type("1.50", D.DECIMAL) == "1.50"
    assert get_value_with_the_right_type("12", type_=D.BIGINT) == 12
    assert parse_interval_string("2 hours 30 minutes") == [0, 0, 0, 2, 30, 0, 0, 0, 0]
    assert parse_interval_string("1  DAY") is None
    assert is_strict_true_false("TRUE") is True
    with pytest.raises(UserException) as err:
        is_strict_true_false("YES")
    assert (err.value.code, err.value.message) == ("INVALID-BOOLEAN-LITERAL", "Invalid boolean literal: value='yes'")
    with pytest.raises(ValueError):
        get_value_with_the_right_type("x", D.BIGINT)


def test_namespace_step_stamps_the_hosts_values():
    reset_context_vars()
    values = [{"feature_name": "ID_1", "function": "FEATURE_IDENTIFIER", "feature_used": "X", "as_name": "X",
               "properties": {"namespace_in": "tw.ns"}, "query_num": 1},
              {"feature_name": "ID_2", "function": "FEATURE_IDENTIFIER", "feature_used": "Y", "query_num": 1}]
    assert add_absolute_names_to_antlr_features(values) is values
    assert values[0]["feature_absolute_name"] == "TW.NS.X" and values[1]["feature_absolute_name"] == "TW.NS.Y"
    reset_context_vars()


def test_positions_come_back_as_tuples():
    from tarnwick._engine.components.translator.antlr import get_position_info_for_feature
    span = {"start_line": 1, "start_column": 0, "stop_line": 1, "stop_column": 12}
    info = get_position_info_for_feature({**span, "param_positions": [span, {}]})
    assert info == {"meta": {"position_info": (1, 0, 1, 12), "param_positions": [(1, 0, 1, 12), None]}}
    assert get_position_info_for_feature({"start_line": None, "stop_line": 1}) == {}


def test_extraction_entry_from_the_host():
    from tarnwick._engine.components.parser.antlr.models import AntlrActions
    from tarnwick._engine.components.translator.antlr import (
        GetFeatureDetailsFromAntlrActionsOutput, get_feature_details_from_antlr_actions,
        get_features_from_antlr_features)
    from tarnwick._engine.datamodel.expr_and_features.classes import LocalFeatures
    reset_context_vars()
    literal = {"feature_name": "ID_2ASADZQB", "function": "FEATURE_LITERAL", "value": "1", "type": "IntegerLiteral"}
    as_name = {"feature_name": "ID_2GY9BEUT", "function": "FEATURE_IDENTIFIER", "as_name": True, "feature_used": "A",
               "namespace": "MAIN", "expression": "ID_2ASADZQB"}
    actions = AntlrActions([AntlrAction.from_dict({"action_type": A.CREATE_FEATURES, "query_num": 1,
                                                   "features": [literal, as_name], "properties": {}})])
    out = get_feature_details_from_antlr_actions(actions, {})
    assert isinstance(out, GetFeatureDetailsFromAntlrActionsOutput)
    assert out.antlr_features[1]["feature_absolute_name"] == "A"
    assert out.ids_to_feature_names == {"ID_2ASADZQB": "A", "ID_2GY9BEUT": "A"}
    assert isinstance(out.local_features, LocalFeatures)
    with pytest.raises(TypeError):
        get_feature_details_from_antlr_actions(actions, {}, skip_namespace_resolution=1)

    names, exprs, local_features = get_features_from_antlr_features([literal], [])
    assert names == {"ID_2ASADZQB": "UNNAMED_FEATURE_2ASADZ"} and set(exprs) == {"ID_2ASADZQB"}
    reset_context_vars()


def test_duplicate_binding_check_from_the_host():
    from tarnwick._engine.components.translator.antlr import _set_local_feature_or_raise_if_exists
    from tarnwick._engine.datamodel.expr_and_features.classes import Expression, LocalFeatures
    from tarnwick._engine.datamodel.expr_and_features.classes import Feature
    local_features = LocalFeatures()
    bind = lambda name: Feature(name=name, function="BIND_VALUE",
                                params={"features": Expression.IdentifierList(["X"])})
    _set_local_feature_or_raise_if_exists(local_features, "B1", bind("B1"))
    with pytest.raises(UserException) as err:
        _set_local_feature_or_raise_if_exists(local_features, "B2", bind("B2"))
    assert err.value.code == "DUPLICATE_BINDING_DEFINITION"
    _set_local_feature_or_raise_if_exists(local_features, "B2", bind("B2"), exception_if_exists=False)


def test_local_features_parsing_hook_sees_the_extracted_features():
    """The request entry hands the features that extraction built to the host's
    "local_features_parsing" hook and goes on with the set that it returns."""
    import tarnwick._engine as engine
    from tarnwick._engine.components.orchestrator import orchestrator
    from tarnwick._engine.datamodel.expr_and_features.classes import LocalFeatures
    from tarnwick._engine.shared import bravik
    from tarnwick._engine.shared.enums import LanguageEnum

    class Stop(Exception):
        pass

    seen = {}

    def keep_total(local_features):
        seen["names"] = [name for name, _ in local_features.items()]
        seen["total"] = local_features.get("TOTAL")
        return LocalFeatures(features={"TOTAL": local_features.get("TOTAL")})

    def stop(local_features):
        seen["create"] = [(name, f.function) for name, f in local_features.items()]
        raise Stop

    engine.reset_context_vars()
    engine.set_user_context(bravik.Bravik.local())
    try:
        with orchestrator._PassThroughServices():
            response = orchestrator.query_tw_helper(
                "FORMAT SELECT price + 1 AS total, 5 AS five", LanguageEnum.DUCKDB, reference="default",
                transform_funcs={"local_features_parsing": keep_total})
            entries = response["data"]["default"]
            assert seen["names"] == ["TOTAL", "FIVE"] and seen["total"].function == "ADD"
            assert [name for name, _ in entries["local_features_parsing"].items()] == ["TOTAL", "FIVE"]
            assert [name for name, _ in entries["local_features_parsing_after_transform"].items()] == ["TOTAL"]

            engine.reset_context_vars()
            engine.set_user_context(bravik.Bravik.local())
            with pytest.raises(Stop):
                orchestrator.query_tw_helper("CREATE FEATURES IN tw.s AS SELECT price * 2 AS p, 3 AS three",
                                             LanguageEnum.DUCKDB, reference="default",
                                             transform_funcs={"local_features_parsing": stop})
            assert seen["create"] == [("TW.S.P", "MULTIPLY"), ("TW.S.THREE", "VALUE")]
    finally:
        engine.reset_context_vars()
