"""Python side of the parse bridge: parse_actions, the tree over native
node records, the walker with a Python listener, the error records."""
import pytest

from tarnwick._engine import quisk
from tarnwick._engine.components.parser import selvane
from tarnwick._engine.components.parser.antlr.models import AntlrActions, ParserOpts
from tarnwick._engine.shared.exceptions import UserException


def test_parse_actions_success_holds_the_action_list_with_comments():
    result = selvane.parse_actions("SELECT a + 1 AS b FROM t -- note", ParserOpts())
    assert result.is_success()
    actions = result.unwrap()
    assert isinstance(actions, AntlrActions)
    assert actions.debug_logs is None
    assert actions.comment_tokens == [{"type": "line", "text": "-- NOTE", "line": 1, "column": 25}]


def test_parse_actions_failure_holds_the_user_error():
    result = selvane.parse_actions(query="SELECT a FROM", opts=ParserOpts())
    assert not result.is_success()
    error = result.failure()
    assert isinstance(error, UserException)
    assert error.code == "SYNTAX-ERROR/SYNTAX_ERROR"
    assert error.message.startswith("Syntax error at line 1:13 - ")
    assert [(loc.line, loc.column) for loc in error.location] == [(1, 13)]
    assert list(error.extensions) == ["expected_tokens", "rule_stack", "offending_symbol"]
    with pytest.raises(UserException) as raised:
        result.unwrap()
    assert raised.value.code == error.code


def test_debug_parse_keeps_the_trace_log():
    actions = selvane.parse_actions("SELECT 1 AS a", ParserOpts(debug=True)).unwrap()
    assert actions.debug_logs


def test_parse_query_returns_three_values():
    actions, logs, comments = selvane.parse_query("SELECT 1 AS a")
    assert isinstance(actions, list) and logs == "" and comments == []


def records(text):
    result = quisk.ASTBuilder().parse(text, "multiStatement")
    assert not result.errors
    return result.nodes


def test_tree_over_native_records():
    nodes = records("SELECT A + 1 AS B")
    root = selvane.build_tree(nodes)
    assert isinstance(root, selvane.TreeNode)
    assert root.class_name == "MultiStatement" and root.parentCtx is None
    assert root.hash == nodes[0].hash
    assert root.start == selvane.Token(1, 0)
    assert root.children[1] is root.children[1]  # the same leaf object on every read
    child = root.children[0]
    assert child.parentCtx.hash == root.hash
    assert root.getChild(-1) is None and root.getChild(root.getChildCount()) is None
    leaf = root
    while leaf.getChildCount():
        leaf = leaf.getChild(0)
    assert isinstance(leaf, selvane.TerminalNode)
    assert leaf.getText() == "SELECT" and leaf.symbol == selvane.Token(line=1, column=0)
    assert leaf.parentCtx is not None
    assert selvane.build_tree([]) is None


def test_accessors_labels_and_helpers_on_tree_nodes():
    root = selvane.build_tree(records("SELECT A + 1 AS B"))
    query_spec_node = root
    while query_spec_node.class_name != "QuerySpecification":
        query_spec_node = query_spec_node.children[0]
    assert query_spec_node.hasattr("selectItem") and query_spec_node.hasattr("selectItem()")
    items = query_spec_node.selectItem()
    assert isinstance(items, list) and len(items) == 1
    assert query_spec_node.no_such_member is None
    assert query_spec_node.safe_get("no_such_member", default=5) == 5
    assert query_spec_node.safe_get() is query_spec_node
    assert query_spec_node.safe_get("parentCtx").hash == query_spec_node.parentCtx.hash
    with pytest.raises(TypeError):
        query_spec_node.selectItem(0)


def test_leaves_made_directly():
    t = selvane.TerminalNode(("x", "Terminal"))
    assert t.symbol == selvane.Token(0, 0) and t.parentCtx is None
    assert t.text == t.getText() == "x" and t.class_name == "Terminal"
    assert t.getChildCount() == 0 and t.getChild(7) is None
    assert t.children is not t.children
    e = selvane.ErrorNode(("?", "Error"))
    assert not hasattr(e, "symbol")
    assert selvane.ErrorNode.__doc__ == "Represents an ANTLR ErrorNode produced during error recovery."
    with pytest.raises(IndexError):
        selvane.TerminalNode(("x",))


class Recorder:
    def __init__(self):
        self.events = []

    def enterEveryRule(self, node):
        self.events.append(("enter", node.class_name))

    def exitEveryRule(self, node):
        self.events.append(("exit", node.class_name))

    def visitTerminal(self, node):
        self.events.append(("token", node.getText()))

    enterMultiStatement = None  # a falsy hook is skipped

    def exitMultiStatement(self, node):
        self.events.append(("exitMultiStatement", node.class_name))


def test_walker_calls_a_python_listener_in_tree_order():
    root = selvane.build_tree(records("SELECT 1"))
    rec = Recorder()
    assert selvane.ParseTreeWalkerNative().walk(rec, root) is None
    assert rec.events[0] == ("enter", "MultiStatement")
    assert rec.events[-2:] == [("exitMultiStatement", "MultiStatement"), ("exit", "MultiStatement")]
    assert [e for e in rec.events if e[0] == "token"] == [("token", "SELECT"), ("token", "1"), ("token", "<EOF>")]


def test_walker_needs_the_every_rule_members():
    class Bare:
        pass

    with pytest.raises(AttributeError):
        selvane.ParseTreeWalkerNative().walk(Bare(), selvane.build_tree(records("SELECT 1")))


def test_error_and_hidden_token_records():
    result = quisk.ASTBuilder().parse("SELECT FROM -- c", "multiStatement")
    error = result.errors[0]
    d = selvane._parse_error_to_dict(error)
    assert list(d) == ["code", "message", "line", "column", "start_index", "stop_index",
                       "offending_symbol", "expected_tokens", "rule_stack"]
    loc = selvane._parse_error_to_location(error)
    assert [(l.line, l.column) for l in loc] == [(error.line, error.column)]
    no_position = quisk.ParseError()
    assert selvane._parse_error_to_location(no_position) == []
    h = selvane._hidden_token_to_dict(result.hidden_tokens[0])
    assert list(h) == ["type", "text", "line", "column", "start_index", "stop_index", "channel"]


def test_build_actions_runs_the_listener_over_a_tree():
    root = selvane.build_tree(records("SELECT 1 AS A"))
    actions, logs = selvane.build_actions(False, root)
    assert isinstance(actions, list) and logs == ""
    _, debug_logs = selvane.build_actions(1, root)
    assert debug_logs


def test_parse_actions_gives_the_statement_actions():
    actions = selvane.parse_actions("USE orders AS o, products", ParserOpts()).unwrap()
    assert len(actions) == 1
    assert actions.to_dict_list()[0]["action_type"] == "USE_GLOBAL_PROPERTIES"
    assert actions.to_dict_list()[0]["properties"]["namespace_used"] == "ORDERS"
    multi = selvane.parse_actions("CREATE FEATURE f AS 1; DROP FEATURES g", ParserOpts()).unwrap()
    assert [a["query_num"] for a in multi.to_dict_list()] == [0, 1]
    assert multi.is_multistatement()


def test_node_records_as_dicts():
    from tarnwick._engine.components.parser.utils_native import ast_node_to_dict

    node = records("SELECT 1")[0]
    d = ast_node_to_dict(node)
    assert list(d) == sorted(d)
    assert d["class_name"] == "MultiStatement" and d["hash"] == node.hash and d["parent"] == ""
