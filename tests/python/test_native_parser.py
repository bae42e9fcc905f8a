"""The native parser module tarnwick._engine.quisk: its records, their
defaults and field semantics, and ASTBuilder.parse with its defaults."""
import threading

import pytest

from tarnwick._engine import quisk
from tarnwick._engine.quisk import ASTBuilder, ASTNode, HiddenToken, ParseError, ParseResult


def test_module_attributes_and_classes():
    assert isinstance(quisk.__compiled__, str) and len(quisk.__compiled__.split()) == 4
    assert quisk.ParseResult is ParseResult
    assert (ASTBuilder.parse.__doc__.strip().splitlines()[-1]
            == "Parse input string using specified grammar rule, optionally with tracing and error recovery")


def test_record_defaults():
    e = ParseError()
    assert (e.code, e.message, e.line, e.column, e.start_index, e.stop_index) == ("", "", 0, 0, -1, -1)
    assert (e.offending_symbol, e.expected_tokens, e.rule_stack) == ("", "", "")
    n = ASTNode()
    assert (n.start_line, n.start_column, n.stop_line, n.stop_column, n.rule_index, n.child_count) == (0,) * 6
    assert n.path == [] and n.children_order == [] and n.method_values == {} and n.attribute_is_vector == {}
    assert n.hash == "" and n.input_stream == ""
    h = HiddenToken()
    assert (h.type, h.text, h.line, h.column, h.start_index, h.stop_index, h.channel) == (0, "", 0, 0, 0, 0, 0)
    r = ParseResult()
    assert (r.nodes, r.warnings, r.errors, r.hidden_tokens, r.trace_output) == ([], [], [], [], "")


def test_fields_are_typed_and_closed():
    e = ParseError()
    e.line = 7
    e.code = "X"
    assert (e.line, e.code) == (7, "X")
    with pytest.raises(TypeError):
        e.line = "seven"
    with pytest.raises(AttributeError):
        e.extra = 1
    n = ASTNode()
    n.method_is_vector = {"b": True, "A": False}
    assert list(n.method_is_vector) == ["A", "b"]


def test_parse_defaults_and_keyword_arguments():
    b = ASTBuilder()
    r = b.parse("SELECT A")
    assert r.nodes[0].class_name == "SingleStatement"
    assert r.trace_output == "" and r.errors == []
    assert [w.code for w in r.warnings] == ["FULL_CONTEXT", "AMBIGUITY"]
    r = b.parse(input="1 + 2", rule="expression", trace=True, error_recovery=False)
    assert r.nodes[0].class_name == "Expression"
    assert "Timing breakdown (microseconds):\n" in r.trace_output
    r = b.parse("SELECT A", "Expression")
    assert [(e.code, e.message) for e in r.errors] == [
        ("PARSE_EXCEPTION", "Exception during parsing: Unknown parsing rule: Expression")]


def test_node_records_reach_the_host():
    r = ASTBuilder().parse("SELECT A LIMIT 10, 10 -- tail")
    by_id = {n.hash: n for n in r.nodes}
    limit = next(n for n in r.nodes if n.class_name == "OffsetLimit")
    assert list(limit.method_is_terminal) == ["COMMA", "LIMIT", "OFFSET", "ROW", "ROWS"]
    assert limit.attribute_is_terminal == {"limit": True, "offset": True}
    import json
    offset = json.loads(limit.attribute_values["offset"])
    assert [by_id[i].value for i in offset] == ["10"]
    assert offset != json.loads(limit.attribute_values["limit"])
    assert [t.text for t in r.hidden_tokens] == [" ", " ", " ", " ", " ", "-- tail"]
    assert r.nodes[0].path == [r.nodes[0].hash]


def test_list_elements_refer_to_the_stored_records():
    r = ASTBuilder().parse("SELECT FROM")
    first = r.errors[0]
    first.code = "CHANGED"
    assert r.errors[0].code == "CHANGED"
    errors = r.errors
    errors.append(ParseError())
    assert len(r.errors) == 1
    nodes = r.nodes
    del r
    assert nodes[0].class_name == "SingleStatement"  # the result stays alive


def test_deep_and_huge_inputs_fail_cleanly():
    b = ASTBuilder()
    r = b.parse("SELECT " + "(" * 100000 + "1" + ")" * 100000)
    assert r.nodes == [] and r.errors[0].code == "SYNTAX_ERROR"
    assert r.errors[0].message == "input nested too deeply: more than 100 brackets"
    r = b.parse("SELECT " + "A, " * (10 * 2**20 // 3))
    assert r.nodes == [] and r.errors[0].code == "PARSE_EXCEPTION"


def test_parses_from_several_threads():
    results = []

    def work():
        b = ASTBuilder()
        for _ in range(20):
            results.append(len(b.parse("SELECT A, B + 1 FROM T WHERE C > 2").nodes))

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(results) == 80 and len(set(results)) == 1
