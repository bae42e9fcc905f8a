"""`corvex format`: the three input forms, the --width, --fix and --escaped
options, credentials printed as the user wrote them, texts FORMAT leaves
alone, errors with a caret and the exit codes."""
import os
import pathlib
import subprocess

import pytest

BUILD = pathlib.Path(os.environ.get("TW_BUILD_DIR", "build/release"))
CORVEX = BUILD / "bin" / "corvex"

pytestmark = pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")

QUERY = "select a, b + 1 as c from t as _t where a > 0 order by a limit 10"


def corvex(*args, stdin=None):
    return subprocess.run([str(CORVEX), "format", *args], input=stdin, capture_output=True, text=True, timeout=60)


def test_three_input_forms_give_the_same_text(tmp_path):
    source = tmp_path / "query.cvx"
    source.write_text(QUERY)
    outputs = [corvex(QUERY), corvex("-f", str(source)), corvex("-", stdin=QUERY)]
    assert [o.returncode for o in outputs] == [0, 0, 0], [o.stderr for o in outputs]
    assert outputs[0].stdout == outputs[1].stdout == outputs[2].stdout
    assert outputs[0].stdout.startswith("SELECT")
    # The formatted text formats to itself.
    again = corvex(outputs[0].stdout)
    assert again.returncode == 0 and again.stdout == outputs[0].stdout


def test_width_escaped_and_fix():
    long_query = "SELECT alpha + beta * (gamma - delta) / epsilon AS result"
    wide = corvex("--width", "200", long_query).stdout
    narrow = corvex("--width", "20", long_query).stdout
    assert wide == corvex(long_query).stdout and wide.count("\n") == 1
    assert narrow.count("\n") > 1
    escaped = corvex("--width", "20", "--escaped", long_query)
    assert escaped.returncode == 0
    assert escaped.stdout == narrow.rstrip("\n").replace("\n", "\\n") + "\n"
    plain = corvex("WITH y := BIND_VALUE(1) SELECT x").stdout
    fixed = corvex("--fix", "WITH y := BIND_VALUE(1) SELECT x").stdout
    assert plain.startswith("WITH") and "FOR" not in plain
    assert "FOR" in fixed and not fixed.startswith("WITH")


def test_credentials_print_as_written():
    out = corvex("SELECT SOURCE_REDIS('redis://ann:pw9@cache:6379/0' "
                 "WITH (USERNAME = 'me', PASSWORD = 'hunter2')) AS r")
    assert out.returncode == 0, out.stderr
    assert "hunter2" in out.stdout and "ann:pw9@" in out.stdout and "REDACTED" not in out.stdout


@pytest.mark.parametrize("text,reason", [
    ("SHOW FEATURES", "only SELECT queries can be formatted"),
    ("CREATE FEATURES AS SELECT 1 AS one", "only SELECT queries can be formatted"),
    ("DROP FEATURE x", "only SELECT queries can be formatted"),
    ("START TRANSACTION; CREATE FEATURES AS SELECT 1 AS a; CREATE FEATURES AS SELECT 2 AS b; COMMIT",
     "multi-statement queries are not supported"),
])
def test_text_left_alone_prints_the_reason_and_the_text(text, reason):
    out = corvex(text)
    assert out.returncode == 0, out.stderr
    assert out.stdout == f"/* Formatting is not supported for this query: {reason} */\n{text}\n"


def test_syntax_error_prints_a_caret():
    out = corvex("SELECT a\nFROM")
    assert out.returncode == 1
    lines = out.stderr.splitlines()
    assert lines[0].startswith("error SYNTAX-ERROR")
    assert lines[1:4] == ["  at line 2, column 5", "  FROM", "      ^"]
    assert out.stdout == ""


@pytest.mark.parametrize("args", [
    [],                                  # no text
    ["SELECT 1", "-f", "query.cvx"],     # two texts
    ["--width", "wide", "SELECT 1"],
    ["--width", "0", "SELECT 1"],
    ["--no-such-flag", "SELECT 1"],
])
def test_bad_usage_exits_64(args):
    out = corvex(*args)
    assert out.returncode == 64, out.stderr
    assert out.stdout == ""
