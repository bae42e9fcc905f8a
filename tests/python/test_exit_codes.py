"""User mistakes are user errors: truncated and mutated statements of every
statement kind, replayed through the request entry and through corvex,
end in a UserException (exit 1), never in an engine fault (exit 2)."""
import os
import pathlib
import random
import re
import subprocess

import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.orchestrator import orchestrator
from tarnwick._engine.components.registry import dunvell
from tarnwick._engine.shared import bravik
from tarnwick._engine.shared.enums import LanguageEnum
from tarnwick._engine.shared.exceptions import UserException

CORVEX = pathlib.Path(os.environ.get("TW_BUILD_DIR", "build/release")) / "bin" / "corvex"

# One or more statements of every kind the language has.
SEEDS = [
    "SELECT X := 1 + 2, Y := UPPER('a') WHERE X > 1",
    "WITH G := INPUT(BIGINT), X := INPUT(BIGINT), S := SUM(X) GROUP BY G SELECT G, S "
    "FOR (G, X) := BIND_VALUES(ARRAY[ROW(1, 10), ROW(2, 5)]) ORDER BY G LIMIT 2",
    "SELECT C FOR C := INPUT(BIGINT), (C) := BIND_COLUMNS(customer_id FROM TABLE(customers))",
    "SELECT X, A := CASE WHEN X > 2 THEN 'big' ELSE 'small' END FOR X := INPUT(BIGINT), "
    "BIND_VALUES(ARRAY[1, 3]) AS (X)",
    "WITH K := INPUT(BIGINT), XS := INPUT(ARRAY(BIGINT)), T := TRANSFORM(ZIP(XS AS v) USING "
    "(SELECT SUM(v) AS s) KEY K) SELECT K, T FOR (K, XS) := BIND_VALUES(ARRAY[ROW(1, ARRAY[1, 2])])",
    "WITH s := INPUT(VARCHAR), t := CONCAT(s, '!'), m := MACRO(t USING INPUTS s) SELECT a := m('ab')",
    "WITH X := INPUT(BIGINT), F := X * 2, W := VARIANT(F REPLACING FEATURE X WITH X) SELECT W "
    "FOR X := BIND_VALUE(1)",
    "SELECT ORDER_CUSTOMER, R, EXT FOR ORDER_CUSTOMER := INPUT(BIGINT), CUSTOMER_ID := INPUT(BIGINT), "
    "SCORE := CUSTOMER_ID * 10, R := RELATED(SCORE VIA ORDER_CUSTOMER), ORDER_ROW := ROW(ORDER_CUSTOMER AS c), "
    "EXT := EXTEND(ORDER_ROW WITH SCORE AS s VIA c BIND TO CUSTOMER_ID), ORDER_CUSTOMER := BIND_VALUES(ARRAY[1, 2])",
    "CONST n := 41, name := 'V' SELECT A := @literal(n) + 1, @literal(name) AS LABEL",
    "SELECT K FOR K := INPUT(VARCHAR), @BIND_KEYSET(KS, ENT, 'a', 2) AS (K)",
    "SELECT V := EXTERNAL_SQL('SELECT 7 AS v' AS ROW<v BIGINT>)",
    "SELECT D := DATE '2024-01-02' + INTERVAL '1 day', T := CAST('1' AS BIGINT), J := JSON_PARSE('[1]')",
    "CREATE FEATURES IN tw.a AS SELECT 1 AS P, P + 1 AS Q",
    "CREATE FEATURE TW.A.R AS 3",
    "CREATE FEATURES IN tw.s AS SELECT SOURCE_REDIS('redis://h' WITH (USERNAME = 'me', PASSWORD = 'pw')) AS r",
    "START TRANSACTION; CREATE FEATURE TW.B.P AS 1; DROP FEATURE IF EXISTS TW.B.P; COMMIT",
    "ALTER FEATURE TW.A.P SET description = 'p'",
    "DROP FEATURES IN tw.a",
    "SHOW FEATURES IN tw.a",
    "SHOW FUNCTIONS LIKE 'UP%'",
    "SHOW CREATE FEATURES TW.A.P, TW.A.Q",
    "START TRANSACTION; SELECT X := 1, Y := X + 1; DESCRIBE Y; COMMIT",
    "FORMAT SELECT X := 1 FOR Y := 2",
    "EXPLAIN SELECT X := 1",
]

CUTS = re.compile(r"[\s(),;:=']")
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_.]*|\d+|'[^']*'")
# What a mutation writes in place of a word: other kinds of values, names
# and keywords than the statement expects there.
STAND_INS = ["NULL", "TRUE", "1.5", "-1", "0", "'x'", "ARRAY[]", "ARRAY[1, 2]", "ROW(1 AS a)", "DATE '2024-01-01'",
             "INTERVAL '1 day'", "X", "Q", "TW.A.P", "SELECT", "FROM", "AS", "BIGINT", "INPUT(BIGINT)", "ABS(1)",
             "CAST(1 AS VARCHAR)", "1 / 0", "@literal(1)", '"a b"', "'\x00'", "é"]


def variants(seed, rng):
    """Truncations at each token boundary; single-character mutations at a
    few of them (a character dropped, doubled, or one of the characters that
    open and close things inserted); and each word replaced by a stand-in."""
    bounds = sorted({m.start() for m in CUTS.finditer(seed)} | {m.end() for m in CUTS.finditer(seed)})
    out = [seed[:b] for b in bounds if 0 < b < len(seed)]
    for b in rng.sample(bounds, min(8, len(bounds))):
        if b < len(seed):
            out.append(seed[:b] + seed[b + 1:])
            out.append(seed[:b] + seed[b] + seed[b:])
        out.append(seed[:b] + rng.choice(["'", '"', "(", ")", ",", ";", "@", "\x00", "é"]) + seed[b:])
    for m in WORD.finditer(seed):
        out.append(seed[:m.start()] + rng.choice(STAND_INS) + seed[m.end():])
    return list(dict.fromkeys(out))


ALL_VARIANTS = [v for i, s in enumerate(SEEDS) for v in [s, *variants(s, random.Random(i))]]


@pytest.fixture(scope="module")
def registry(tmp_path_factory):
    path = tmp_path_factory.mktemp("exit-codes") / "registry.duckdb"
    return dunvell.open_registry_from_option("duckdb:" + str(path)), "duckdb:" + str(path)


def engine_fault(text, store, language=LanguageEnum.DUCKDB):
    """None, or the text of the engine fault the request ended in."""
    engine.reset_context_vars()
    engine.set_user_context(bravik.Bravik.local())
    try:
        with engine.registry_store_scope(store), engine.registry_sql_session_scope(store._db):
            orchestrator.query_tw_helper(text, language, reference="default")
    except UserException:
        return None
    except Exception as e:  # noqa: BLE001 - any other kind is the fault looked for
        return f"{type(e).__name__}: {getattr(e, 'code', '')} {str(e)[:300]}"
    finally:
        engine.reset_context_vars()
    return None


# Engine faults the replay still finds, each with the smallest text that
# shows it. The replay passes over their kind; each row fails (strictly)
# once its fault is mended, so that the row and its kind are removed then.
KNOWN_FAULTS = {}


def fault_kind(fault):
    """The exception type and, for the engine's own errors, the code."""
    kind, _, rest = fault.partition(": ")
    code = rest.split(" ")[0]
    return f"{kind} {code}" if code.isupper() and "-" in code else kind


@pytest.mark.parametrize("language", [LanguageEnum.DUCKDB, LanguageEnum.TRINO, LanguageEnum.DATAFUSION])
def test_replayed_statements_end_in_user_errors(registry, language):
    store, _ = registry
    faults = {}
    for text in ALL_VARIANTS:
        fault = engine_fault(text, store, language)
        if fault and fault_kind(fault) not in KNOWN_FAULTS:
            faults.setdefault(fault_kind(fault), (text, fault))
    assert not faults, "\n".join(f"{t!r}\n    {f}" for t, f in faults.values())


@pytest.mark.parametrize("text", [pytest.param(t, id=k, marks=pytest.mark.xfail(strict=True, reason="engine fault"))
                                  for k, t in KNOWN_FAULTS.items()])
def test_known_faults_end_in_user_errors(registry, text):
    store, _ = registry
    assert engine_fault(text, store) is None


def corvex(*args):
    return subprocess.run([str(CORVEX), *args], capture_output=True, timeout=120)


cli = pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")


@cli
@pytest.mark.parametrize("args, code", [
    (["translate", 'CREATE FEATURES IN tw."a b" AS SELECT 1 AS P'], "INVALID-FEATURE-NAME"),
    (["translate", 'SELECT "a\tb" := 1'], "INVALID-FEATURE-NAME"),
    (["translate", "--dialect", "SNOWFLAKE", "SELECT V := 1"], "LANGUAGE-NOT-SUPPORTED"),
    (["translate", "--dialect", "sql", "SELECT V := 1"], "LANGUAGE-NOT-SUPPORTED"),
    (["translate", "--dialect", "CORVEX", "SELECT V := 1"], "LANGUAGE-NOT-SUPPORTED"),
    (["translate", "--dialect", "datafusion", "SELECT V := SHA1('a')"], "FUNCTION-NOT-SUPPORTED-IN-DIALECT"),
    (["run", "SELECT K FOR K := INPUT(VARCHAR), @BIND_KEYSET(KS, ENT, 'a', 2) AS (K)"],
     "META-BIND-KEYSET-NOT-FOUND"),
    (["run", "SELECT X FOR X := INPUT(BIGINT), BIND_VALUES(1 / 0) AS (X)"], "BIND-VALUES-NOT-AN-ARRAY"),
    (["translate", "SELECT X := TRANSFORM(1)"], "ARGUMENT-NOT-A-FEATURE"),
    (["translate", "SELECT E FOR C := INPUT(BIGINT), O := ROW(C AS c), E := EXTEND(O WITH 5 AS s VIA c BIND TO C)"],
     "ARGUMENT-NOT-A-FEATURE"),
    (["run", "CREATE FEATURES IN tw.s AS SELECT SOURCE_REDIS(1 / 0) AS r"], "DYNAMIC-QUERY-FAILED-SOURCES"),
    (["translate", "CONST a := 1 / 0 SELECT X := @literal(a)"], "META-QUERY-EVALUATION-FAILED"),
    (["translate", "SELECT X FOR X := INPUT(ARRAY(ARRAY[]))"], "EXTERNAL-TYPE-NOT-TYPE"),
    (["translate", "SELECT X := ARRAY[1, 2][0, 2.]"], "POSITION-NOT-AN-INTEGER"),
    (["format", "SELECT X := ARRAY[1, 2][1:2.0]"], "POSITION-NOT-AN-INTEGER"),
    (["format", "SELECT 1 + a AS _x"], "FEATURE_NAME_UNDERSCORE"),
])
def test_user_mistakes_exit_1_with_their_code(args, code):
    out = corvex(*args)
    assert out.returncode == 1, out.stderr
    assert out.stderr.decode().startswith(f"error {code}: ")


@cli
@pytest.mark.parametrize("command", [["format"], ["translate"], ["translate", "--dialect", "trino"]])
def test_a_name_holding_nul_is_a_located_user_error(tmp_path, command):
    source = tmp_path / "q.cvx"
    source.write_bytes(('FORMAT SELECT "a\0b" := 1' if command != ["format"] else 'SELECT "a\0b" := 1').encode())
    out = corvex(*command, "-f", str(source))
    assert out.returncode == 1, out.stderr
    lines = out.stderr.decode().splitlines()
    # The parse refuses a NUL anywhere in the text, before any name is read.
    assert lines[0].startswith("error SYNTAX-ERROR: Syntax error: a NUL character cannot appear")
    assert lines[1].startswith("  at line 1, column ")


@cli
def test_the_dialect_refusal_points_at_the_feature():
    out = corvex("translate", "--dialect", "datafusion", "SELECT A := 1,\n  V := SHA1('a')")
    assert out.returncode == 1
    # The caret is under the call that has no SQL in the dialect.
    assert out.stderr.decode().splitlines()[1:4] == ["  at line 2, column 8", "    V := SHA1('a')", "         ^"]


@cli
def test_dialects_in_help_are_the_written_ones():
    help_text = corvex("translate", "--help").stdout.decode()
    assert "DUCKDB, TRINO, BIGQUERY, DATAFUSION or QUERYPLAN" in help_text
    assert "SNOWFLAKE" not in help_text and "DATAFUSION_ARROW" not in help_text


@cli
def test_replayed_statements_never_exit_2_through_corvex(tmp_path, registry):
    """A sample of the replay (every seed, and every twentieth variant) through
    the CLI, on a registry file of its own; a known fault's kind is told by
    the request entry."""
    option = "duckdb:" + str(tmp_path / "r.duckdb")
    sample = [*SEEDS, *ALL_VARIANTS[::20]]
    faults = []
    for text in sample:
        source = tmp_path / "q.cvx"
        source.write_bytes(text.encode())
        out = corvex("run", "--registry", option, "-f", str(source))
        if out.returncode in (0, 1):
            continue
        known = engine_fault(text, registry[0])
        if not known or fault_kind(known) not in KNOWN_FAULTS:
            faults.append((text, out.returncode, out.stderr.decode()[:300]))
    assert not faults, "\n".join(map(repr, faults))
