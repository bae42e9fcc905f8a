"""Action records, strict-syntax collector and debugger sinks from Python."""
import pytest

from tarnwick._engine.components.parser.antlr.models import (
    AntlrAction, AntlrActions, AntlrSetValueEnum, ParserOpts)
from tarnwick._engine.components.parser import strict_syntax as ss, debugger
from tarnwick._engine.shared.enums import CorvexActionType as T
from tarnwick._engine.shared.exceptions import ApplicationException


def act(t, **extra):
    return {"action_type": t, **extra}


def test_value_store_keys():
    names = [m.value for m in AntlrSetValueEnum]
    assert len(names) == 30 and names[0] == "FEATURE_NAME" and names[-1] == "INSIDE_SQL_QUERY"
    assert AntlrSetValueEnum("INSIDE_SQL_QUERY") is AntlrSetValueEnum.INSIDE_SQL_QUERY
    assert {AntlrSetValueEnum.FEATURE_NAME: 1}["FEATURE_NAME"] == 1


@pytest.mark.parametrize("kinds, multi, tx", [
    ([], False, False),
    ([T.SELECT_FEATURES, T.SELECT_FEATURES], False, False),
    ([T.CREATE_FEATURES, T.SELECT_FEATURES], True, False),
    ([T.START_TRANSACTION, T.CREATE_FEATURES, T.COMMIT_TRANSACTION], True, True),
    ([T.EXPLAIN, T.DROP_FEATURES, T.FORMAT], False, False),
])
def test_predicates(kinds, multi, tx):
    actions = AntlrActions.from_dict_list([act(k) for k in kinds])
    assert actions.is_multistatement() is multi
    assert actions.has_transaction_boundaries() is tx
    assert len(actions) == len(kinds)


def test_shared_maps_and_narrowing():
    temp = act(T.CREATE_FEATURES, properties={"mode_temporary": "TEMPORARY"})
    actions = AntlrActions.from_dict_list([temp, act(T.SELECT_FEATURES), act(T.EXPLAIN, output=["PARSING"])],
                                          debug_logs="log", comment_tokens=[])
    assert actions[0].is_temporary_create() and not actions.is_multistatement()
    assert actions.is_explain_parsing_only() and actions.includes_any(T.DROP_FEATURES, T.EXPLAIN)
    assert not actions.includes_any()
    selects = actions.where_type(T.SELECT_FEATURES)
    assert len(selects) == 1 and selects.debug_logs is None and selects.comment_tokens is None
    selects[0]["sql"] = "x"
    assert actions[1].get("sql") == "x"
    actions.to_dict_list()[2]["k"] = 1
    assert actions[-1].get("k") == 1
    with pytest.raises(IndexError):
        actions[3]
    seen = []
    lazy = actions.filter(lambda a: seen.append(a) or a.get_action_type() == T.EXPLAIN)
    assert seen == []
    assert [a.get_action_type() for a in lazy] == [T.EXPLAIN]
    assert actions[1].get_property("x", 5) == 5 and not actions[1].has_property("x")


def test_type_errors():
    with pytest.raises(TypeError):
        AntlrAction.from_dict({"action_type": "SELECT_FEATURES"}).get_action_type()
    with pytest.raises(TypeError):
        AntlrActions.from_dict_list([1])
    with pytest.raises(TypeError):
        ParserOpts(debug=1)
    assert ParserOpts() == ParserOpts(False) and ParserOpts(True).debug


def test_strict_syntax_collector():
    ss.reset_strict_syntax_collector()
    assert ss.get_strict_syntax_collector() is None
    c = ss.init_strict_syntax_collector()
    ss.add_strict_infringement(ss.StrictSyntaxInfringement("X", "Y", [{"line": 3, "column": 7}]))
    assert ss.get_strict_syntax_collector().has_infringements()
    assert c.to_dict_list() == [{"code": "X", "message": "Y", "location": [{"line": 3, "column": 7}]}]
    assert c.format_error_message().splitlines()[2] == "  1. [X] Y (line 3, col 7)"
    ss.reset_strict_syntax_collector()
    assert ss.get_strict_syntax_collector() is None


def test_debugger_sinks(tmp_path):
    assert debugger.get_antlr_debugger(None).get_logs() == ""
    var = debugger.get_antlr_debugger("VAR")
    var.write_log("a")
    var.write_log("b")
    assert var.get_logs() == "ab"
    with pytest.raises(ApplicationException) as e:
        debugger.get_antlr_debugger("var")
    assert (e.value.code, e.value.message) == ("UNKNOWN-SINK", "Unknown sink: var")
    with pytest.raises(TypeError):
        var.write_log(5)
