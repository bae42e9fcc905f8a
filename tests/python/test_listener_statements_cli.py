"""`corvex parse`: the action list of a Corvex text as JSON, or a located
error with a caret under the place it points at."""
import json
import os
import pathlib
import subprocess

import pytest

BUILD = pathlib.Path(os.environ.get("TW_BUILD_DIR", "build/release"))
CORVEX = BUILD / "bin" / "corvex"
CORPUS = pathlib.Path(__file__).resolve().parents[1] / "cpp" / "listener_statements" / "corpus"

pytestmark = pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")


def run(text):
    return subprocess.run([str(CORVEX), "parse", text], capture_output=True, text=True, timeout=60)


def big_ints_as_text(value):
    """The corpus writes integers beyond 64 bits as their digits in a string."""
    if isinstance(value, bool):
        return value
    if isinstance(value, int) and not -(2**63) <= value < 2**63:
        return str(value)
    if isinstance(value, list):
        return [big_ints_as_text(v) for v in value]
    if isinstance(value, dict):
        return {k: big_ints_as_text(v) for k, v in value.items()}
    return value


def corpus_cases(family):
    return [c for c in json.loads((CORPUS / f"{family}.json").read_text()) if "actions" in c["result"]]


@pytest.mark.parametrize("family", ["transactions", "use", "format_explain", "alter_drop"])
def test_parse_prints_the_golden_action_list(family):
    for case in corpus_cases(family):
        out = run(case["text"])
        assert out.returncode == 0, out.stderr
        assert big_ints_as_text(json.loads(out.stdout)) == case["result"]["actions"], case["text"]


def test_parse_keeps_key_order_of_records():
    out = run("EXPLAIN (FORMAT JSON) SELECT 1 AS a")
    records = json.loads(out.stdout)
    assert [r["action_type"] for r in records] == ["CREATE_FEATURES", "SELECT_FEATURES", "EXPLAIN"]
    assert list(records[-1]) == ["action_type", "format", "query_num"]


@pytest.mark.parametrize(
    "text, code, caret",
    [
        ("SELECT FROM t", "SYNTAX-ERROR", "       ^^^^"),
        ("SELECT a\nFROM t AS b", "INVALID-ALIAS-NAME", "          ^"),
        ("SELECT NS/FEAT +* 2", "SYNTAX-ERROR", "                ^"),
    ],
)
def test_parse_reports_errors_with_a_caret(text, code, caret):
    out = run(text)
    assert out.returncode == 1
    assert out.stdout == ""
    lines = out.stderr.splitlines()
    assert lines[0].startswith(f"error {code}: ")
    assert lines[-1] == "  " + caret
