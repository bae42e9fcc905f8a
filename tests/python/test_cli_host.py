"""corvex as a complete host, as the Python host is: the packaged
documentation, the registry's SQL session for @BIND_KEYSET, the identity
protocol, a missing registry key named as such, the engine's log kept to
errors unless --verbose, and exact decimals as numbers in --json."""
import json
import os
import pathlib
import subprocess
import types

import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.actions import wenvold as changes
from tarnwick._engine.components.parser.antlr.models import AntlrActions
from tarnwick._engine.datamodel.expr_and_features.classes import Expression, Feature, LocalFeatures
from tarnwick._engine.shared import bravik
from tarnwick._engine.shared.enums import LanguageEnum
from tarnwick._engine.shared.exceptions import UserException

CORVEX = pathlib.Path(os.environ.get("TW_BUILD_DIR", "build/release")) / "bin" / "corvex"
cli = pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")


def corvex(*args, env=None):
    return subprocess.run([str(CORVEX), *args], capture_output=True, text=True, timeout=120,
                          env={**os.environ, **(env or {})})


@cli
def test_show_docs_answers_from_the_packaged_documentation():
    out = corvex("show", "--format", "json", "DOCS")
    assert out.returncode == 0, out.stderr
    rows = [json.loads(line) for line in out.stdout.splitlines() if line.strip()] if not out.stdout.startswith("[") \
        else json.loads(out.stdout)
    assert len(rows) > 10 and all(r["NAME"] for r in rows)


@cli
def test_bind_keyset_reads_the_registry_of_the_command(tmp_path):
    registry = "duckdb:" + str(tmp_path / "r.duckdb")
    text = "SELECT K FOR K := INPUT(VARCHAR), @BIND_KEYSET(KS, ENT, 'a', 2) AS (K)"
    for args in (["--registry", registry], []):
        out = corvex("run", *args, text)
        # The registry is read (and holds no such keyset): the user's error.
        assert (out.returncode, out.stderr.split(":")[0]) == (1, "error META-BIND-KEYSET-NOT-FOUND"), out.stderr


@cli
def test_missing_registry_key_is_named_with_where_it_is_looked_for(tmp_path):
    registry = tmp_path / "r.duckdb"
    created = corvex("run", "--registry", f"duckdb:{registry}",
                     "CREATE FEATURE TW.A.SRC AS SOURCE_REDIS('redis://h' WITH (USERNAME = 'me', PASSWORD = 'pw'))")
    assert created.returncode == 0, created.stderr
    (tmp_path / "r.duckdb.key").rename(tmp_path / "elsewhere.key")
    out = corvex("show", "--registry", f"duckdb:{registry}", "FEATURES", env={"TARNWICK_REGISTRY_KEY_FILE": ""})
    assert out.returncode == 1, out.stderr
    assert out.stderr.startswith("error REGISTRY-KEY-NOT-CONFIGURED: The registry key file ")
    assert f"'{registry}.key' is missing" in out.stderr and "TARNWICK_REGISTRY_KEY_FILE" in out.stderr


@cli
@pytest.mark.parametrize("args, shown, hidden", [
    (["show", "FUNCTION SIGNATURES"], None, "No signatures found"),
    (["show", "--verbose", "FUNCTION SIGNATURES"], "warning: No signatures found", "[components."),
    (["translate", "WITH K := INPUT(BIGINT), XS := INPUT(ARRAY(BIGINT)), T := TRANSFORM(ZIP(XS AS v) USING "
                   "(SELECT SUM(v) AS s) KEY K) SELECT K, T"], None, "DISPLAY-FEATURE-UNKNOWN"),
])
def test_warnings_only_with_verbose_and_each_in_one_short_block(args, shown, hidden):
    out = corvex(*args)
    assert out.returncode in (0, 1), out.stderr
    assert hidden not in out.stderr
    if shown:
        blocks = [line for line in out.stderr.splitlines() if line.startswith("warning: ")]
        assert blocks and blocks[0].startswith(shown)
        assert all(len(b) < 500 for b in blocks)
    else:
        assert "warning" not in out.stderr


@cli
@pytest.mark.parametrize("text", [
    "CREATE FEATURES IN tw.s AS SELECT SOURCE_REDIS(1 / 0) AS r",  # the engine logs the failure, then raises it
    "CONST a := ARRAY[1] SELECT X := @literal(a)[2] + 'x'",
])
def test_a_failing_command_reports_its_error_once(text):
    out = corvex("run", text)
    assert out.returncode == 1, out.stderr
    assert [line for line in out.stderr.splitlines() if line.startswith("error")] == [out.stderr.splitlines()[0]]


@cli
def test_run_opens_the_database_only_for_sql_and_reports_its_errors(tmp_path):
    db = tmp_path / "user.duckdb"
    out = corvex("run", "--db", str(db), "START TRANSACTION; COMMIT")
    assert (out.returncode, out.stderr) == (0, "note: the request produced no SQL\n")
    assert not db.exists()
    # The in-memory database of the default opens beside the translation; the
    # order of the reports is kept: the request's error first, then DuckDB's.
    for args, first in [(["SELECT X := NOPE"], "error FEATURE-NOT-FOUND"),
                        (["SELECT V := EXTERNAL_SQL('SELECT * FROM nowhere' AS ROW<v BIGINT>)"], "error: ")]:
        out = corvex("run", *args)
        assert out.returncode == 1, out.stderr
        assert out.stderr.startswith(first), out.stderr
    assert corvex("run", "--format", "csv", "SELECT X := 1").stdout == "X\n1\n"


@cli
@pytest.mark.parametrize("text, constants", [
    ("CONST d := 1.50 SELECT X := @literal(d)", {"D": 1.5}),
    ("CONST d := -0.001, n := 3 SELECT X := @literal(d) + @literal(n)", {"D": -0.001, "N": 3}),
])
def test_json_writes_decimal_constants_as_numbers(text, constants):
    out = corvex("translate", "--json", text)
    assert out.returncode == 0, out.stderr
    response = json.loads(out.stdout)
    meta = response["data"]["default"]["query_meta_transformation"]
    assert meta["const_values"] == constants


def persistent(name):
    return Feature(name=name, function="VALUE", params={"value": Expression.LiteralVarchar("x")},
                   properties={"mode_temporary": "PERSISTENT", "mode_overwrite": "NORMAL"})


class HostIdentity:
    """An identity of the host's own type, of the identity protocol."""

    def __init__(self, allowed):
        self.id, self.project_id, self._allowed = "host-user", "p", allowed

    def allow_persistence(self):
        return self._allowed


@pytest.mark.parametrize("identity, allowed", [
    (bravik.Bravik("u", "p"), True),
    (bravik.Bravik("u", "p", allow_persistence=False), False),
    (HostIdentity(True), True),
    (HostIdentity(False), False),
    (HostIdentity(1), True),  # the host's truth
    (types.SimpleNamespace(id="u", project_id="p"), False),  # no method
    (types.SimpleNamespace(id="u", project_id="p", allow_persistence=True), False),  # not a method
    (None, False),
])
def test_right_to_persist_follows_the_identity_protocol(identity, allowed):
    engine.reset_context_vars()
    engine.set_user_context(identity)
    details = types.SimpleNamespace(local_features=LocalFeatures({"TW.A.P": persistent("TW.A.P")}))
    try:
        changes.wenvold(actions=AntlrActions([]), used_global_properties={}, is_explain_only=False,
                        language=LanguageEnum.DUCKDB, feature_details_from_antlr_actions=details)
    except UserException as e:
        assert not allowed and e.code == "PERSIST-NOT-ALLOWED"
    except Exception as e:  # noqa: BLE001 - allowed: it went on to ask for a store
        assert allowed, e
        assert getattr(e, "code", "") == "NO-REGISTRY-STORE"
    else:
        pytest.fail("wenvold answered without a registry store")
    finally:
        engine.reset_context_vars()
