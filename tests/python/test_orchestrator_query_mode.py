"""Query-mode detection, the hybrid SQL rewriter with a Python translator,
and the format-before-execute settings, as the host sees them."""
import pytest

from tarnwick._engine.shared import query_mode as qm
from tarnwick._engine.shared import format_settings as fs


@pytest.mark.parametrize("query, mode", [
    ("", "CORVEX"),
    ("-- sql\nSELECT a FROM t", "SQL"),
    ("select 1 /* corvex */", "CORVEX"),
    ("SELECT * FROM orders", "SQL"),
    ("SHOW TABLES", "JDBC"),
    ("SELECT name FROM system.jdbc.tables", "JDBC"),
    ("SHOW FEATURES", "CORVEX"),
])
def test_infer_query_mode(query, mode):
    assert qm.infer_query_mode(query) == mode


def test_result_is_the_enum_member():
    from tarnwick._engine.shared.enums import QueryModeEnum
    assert qm.infer_query_mode("SHOW TABLES") is QueryModeEnum.JDBC


def test_metadata_command_and_type_errors():
    assert qm._parse_metadata_command("  show tables from tw.s like 'a%'") == {
        "command": "SHOW TABLES", "schema": "tw.s", "like_pattern": "a%"}
    assert qm.check_keyword_in_comments("/*NON-STRICT*/ SELECT 1", "non-strict")
    with pytest.raises(TypeError):
        qm.infer_query_mode(5)


def test_rewriter_calls_python_translator_in_order():
    calls = []

    def translate(content, index):
        calls.append((content, index))
        return f"T{index}"

    rw = qm.HybridSQLRewriter()
    assert rw.rewrite("CORVEX( a + CORVEX( b ) ) AND CORVEX /* c */", translate) == "(T2) AND (T3)"
    assert calls == [("b", 1), ("a + (T1)", 2), ("c", 3)]
    assert rw._count == 3
    assert rw._translator is translate
    assert rw.is_hybrid("SELECT CORVEX(x)") and not rw.is_hybrid("SELECT 1")
    # No island: the translator is never called, even when it is not callable.
    assert rw.rewrite("SELECT 1", None) == "SELECT 1"


def test_rewriter_translator_failures_reach_the_caller():
    rw = qm.HybridSQLRewriter()

    def boom(content, index):
        raise KeyError(content)

    with pytest.raises(KeyError):
        rw.rewrite("CORVEX(x)", boom)
    with pytest.raises(TypeError):
        rw.rewrite("CORVEX(x)", lambda c, i: 42)


def test_format_settings():
    s = fs.FormatBeforeExecSettings()
    assert (s.enabled, s.width, s.escaped, s.logging, s.fix) == (False, 80, False, False, False)
    assert fs.FORMAT_BEFORE_EXEC == s
    with pytest.raises(TypeError):
        s.enabled = 1
    with pytest.raises(TypeError):
        s.width = True
    assert s.enabled is False
    fs.FORMAT_BEFORE_EXEC.width = 100
    assert fs.FORMAT_BEFORE_EXEC.width == 100
    fs.FORMAT_BEFORE_EXEC.width = 80
    assert fs.FormatBeforeExecSettings(width=120) != s


def test_format_compare_log(tmp_path, monkeypatch):
    from tarnwick._engine.components.orchestrator import orchestrator
    monkeypatch.chdir(tmp_path)
    orchestrator._log_format_compare("select 1\n", "SELECT 1")
    text = (tmp_path / "logs" / "format_compare" / "original.txt").read_text()
    assert text.startswith("--* QUERY ") and text.endswith(" *--\nselect 1\n\n")
