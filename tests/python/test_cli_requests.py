"""The corvex commands that take Corvex text: the three input forms, errors
with a caret, the missing-component message, bad usage and the exit codes."""
import json
import os
import pathlib
import subprocess

import pytest

BUILD = pathlib.Path(os.environ.get("TW_BUILD_DIR", "build/release"))
CORVEX = BUILD / "bin" / "corvex"

pytestmark = pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")


def corvex(*args, stdin=None):
    return subprocess.run([str(CORVEX), *args], input=stdin, capture_output=True, text=True, timeout=60)


def test_three_input_forms_give_the_same_action_list(tmp_path):
    text = "SELECT a FROM t"
    source = tmp_path / "query.cvx"
    source.write_text(text)
    outputs = [corvex("parse", text), corvex("parse", "-f", str(source)), corvex("parse", "-", stdin=text)]
    assert [o.returncode for o in outputs] == [0, 0, 0]
    assert outputs[0].stdout == outputs[1].stdout == outputs[2].stdout
    assert '"action_type": "SELECT_FEATURES"' in outputs[0].stdout


def test_parse_writes_the_action_list_as_indented_json():
    # Written piece by piece, the text must still be json.dumps(indent=4) of
    # what it holds: nested and empty lists and maps, escapes, a long list.
    items = ",".join(f"'v{i}'" for i in range(100))
    text = (f"SELECT \"é\" := 'a\"b\\\\c', X := ARRAY[{items}], Y := ROW(1 AS A) "
            "FOR Z := INPUT(BIGINT) WHERE Z > 1; SHOW FEATURES")
    out = corvex("parse", text)
    assert out.returncode == 0, out.stderr
    assert out.stdout == json.dumps(json.loads(out.stdout), indent=4) + "\n"


@pytest.mark.parametrize("command", ["parse", "translate", "run"])
def test_syntax_error_is_a_user_error_with_a_caret(command):
    out = corvex(command, "SELECT a\nFROM")
    assert out.returncode == 1
    lines = out.stderr.splitlines()
    assert lines[0].startswith("error SYNTAX-ERROR")
    assert lines[1:4] == ["  at line 2, column 5", "  FROM", "      ^"]


@pytest.mark.parametrize("command", ["translate", "run"])
def test_user_error_of_the_query_exits_1_with_its_code(command):
    out = corvex(command, "SELECT a FROM t")
    assert out.returncode == 1
    assert out.stderr.startswith("error INVALID_NAMESPACE_NAME:")


@pytest.mark.parametrize("args", [
    ["parse"],                                   # no text
    ["parse", "SELECT 1", "-f", "query.cvx"],    # two texts
    ["translate", "-f", "/nonexistent/query.cvx"],
    ["translate", "--dialect", "COBOL", "SELECT a FROM t"],
    ["run", "--format", "xml", "SELECT a FROM t"],
    ["no-such-command"],
    [],
])
def test_bad_usage_exits_64(args):
    out = corvex(*args)
    assert out.returncode == 64, out.stderr
    assert out.stdout == ""


def test_help_lists_exit_codes_and_dialects_ignore_case():
    out = corvex("translate", "--help")
    assert out.returncode == 0
    assert "Exit codes: 0 success, 1 error in the query" in out.stdout and "64 bad usage" in out.stdout
    # A dialect in any case is accepted.
    assert corvex("translate", "--dialect", "trino", "SELECT 1 AS X").returncode == 0
