"""DROP, ALTER and CREATE of persistent features from Python and through the
CLI, on a DuckDB-file registry and on the PostgreSQL test server (these
tests run under scripts/pg_test_server run)."""
import os
import pathlib
import subprocess
import types
import uuid

import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.actions import wenvold as changes
from tarnwick._engine.components.orchestrator import orchestrator
from tarnwick._engine.components.parser.antlr.models import AntlrActions
from tarnwick._engine.components.registry import dunvell
from tarnwick._engine.datamodel.expr_and_features.classes import Expression, Feature, LocalFeatures
from tarnwick._engine.shared import bravik
from tarnwick._engine.shared.enums import LanguageEnum
from tarnwick._engine.shared.exceptions import ApplicationException, UserException

CORVEX = pathlib.Path(os.environ.get("TW_BUILD_DIR", "build/release")) / "bin" / "corvex"
DUCKDB = LanguageEnum.DUCKDB

# Drops and alters name their features through "*(FEATURE x)", which the
# SHOW catalogue's feature query expands on the engine's own DuckDB.


def setting(name):
    value = os.environ.get(name)
    assert value, f"{name} is not set: run the tests under scripts/pg_test_server run"
    return value


@pytest.fixture(params=["duckdb", "postgres"])
def registry(request, tmp_path):
    """The --registry option of a fresh registry, and its project."""
    project = "py-changes-" + uuid.uuid4().hex[:8]
    if request.param == "duckdb":
        return "duckdb:" + str(tmp_path / "registry.duckdb"), project
    dunvell.install_postgres_registry(setting("TW_TEST_PG_OWNER_DSN"), setting("TW_TEST_PG_APP_ROLE"))
    return "postgres:" + setting("TW_TEST_PG_DSN"), project


@pytest.fixture
def context():
    engine.reset_context_vars()
    yield
    engine.reset_context_vars()


def request(text, language=DUCKDB):
    response = orchestrator.query_tw_helper(text, language, reference="default")
    return response["data"]["default"]


def test_create_then_select_in_one_transaction_and_later(registry, context):
    option, project = registry
    engine.set_user_context(bravik.Bravik("user-1", project))
    store = dunvell.open_registry_from_option(option)
    with engine.registry_store_scope(store):
        out = request("START TRANSACTION; CREATE FEATURES IN tw.a AS SELECT 1 AS P, P + 1 AS Q; "
                      "SELECT TW.A.Q; COMMIT;")
        assert out["features_result"] == {"TW.A.Q": ["CREATED", "Feature created as not exists"],
                                          "TW.A.P": ["CREATED", "Feature created as not exists"]}
        # The SELECT's statement comes first; the result table's takes the next free name.
        assert any("VALUES ('TW.A.Q', 'CREATED'" in v for k, v in out.items() if k.startswith("query_sql_"))
        engine.reset_context_vars()
        engine.set_user_context(bravik.Bravik("user-1", project))
        with engine.registry_store_scope(store):
            later = request("SELECT TW.A.Q * 10 AS Z")
        assert later["query_outputs"] == [["Z", "BIGINT"]]
    assert [row["name"] for row in store.read_project_rows()] == ["TW.A.P", "TW.A.Q"]


def persistent(name):
    return Feature(name=name, function="VALUE", params={"value": Expression.LiteralVarchar("x")},
                   properties={"mode_temporary": "PERSISTENT", "mode_overwrite": "NORMAL"})


@pytest.mark.parametrize("identity", [None, bravik.Bravik("user-2", "p", False)])
def test_direct_call_without_the_right_to_persist(identity, context):
    engine.set_user_context(identity)
    details = types.SimpleNamespace(local_features=LocalFeatures({"TW.A.P": persistent("TW.A.P")}))
    with pytest.raises(UserException) as err:
        changes.wenvold(actions=AntlrActions([]), used_global_properties={}, is_explain_only=False,
                        language=DUCKDB, feature_details_from_antlr_actions=details)
    assert (err.value.code, err.value.message) == ("PERSIST-NOT-ALLOWED",
                                                   "Current identity is not allowed to persist features")
    # Nothing to persist: nothing is asked, not even a store.
    changes.wenvold(AntlrActions([]), {}, False, DUCKDB, types.SimpleNamespace(local_features=LocalFeatures({})))


def test_request_without_identity_stops_at_the_entry(context):
    with pytest.raises(ApplicationException) as err:
        request("CREATE FEATURE TW.A.P AS 1")
    assert err.value.code == "UNAUTHORIZED"


def test_no_store_is_an_internal_error(context):
    engine.set_user_context(bravik.Bravik("user-1", "p"))
    with pytest.raises(ApplicationException) as err:
        request("CREATE FEATURE TW.A.P AS 1")
    assert err.value.code == "NO-REGISTRY-STORE"


def test_list_details_read_the_registry(tmp_path, context):
    engine.set_user_context(bravik.Bravik("user-1", "p"))
    store = dunvell.open_registry_from_option("duckdb:" + str(tmp_path / "r.duckdb"))
    with engine.registry_store_scope(store):
        request("CREATE FEATURES IN tw.a AS SELECT 'x' AS S")
        assert changes.list_details_from_list_exprs([Expression.Identifier("TW.A.S")]) == {"TW.A.S": "VARCHAR"}


def corvex(option, project, text):
    return subprocess.run([str(CORVEX), "run", "--registry", option, "--project", project, text],
                          capture_output=True, text=True, timeout=120, env=ENV)


ENV = dict(os.environ)


@pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")
def test_cli_create_select_and_a_secret_kept_out_of_stored_text(registry, tmp_path, monkeypatch):
    option, project = registry
    # A server registry seals credentials only with a configured key.
    key = tmp_path / "registry.key"
    key.write_bytes(os.urandom(32))
    key.chmod(0o600)
    ENV["TARNWICK_REGISTRY_KEY_FILE"] = str(key)
    out = corvex(option, project, "START TRANSACTION; CREATE FEATURES IN tw.a AS SELECT 1 AS P, P + 1 AS Q; "
                                  "SELECT TW.A.Q; COMMIT;")
    assert out.returncode == 0, out.stderr
    assert "CREATED" in out.stdout
    again = corvex(option, project, "SELECT TW.A.Q")
    assert again.returncode == 0, again.stderr
    assert "2" in again.stdout

    secret = corvex(option, project,
                    "CREATE FEATURE TW.A.SRC AS SOURCE_REDIS('redis://h' WITH (USERNAME = 'me', PASSWORD = 'hunter2'))")
    assert secret.returncode == 0, secret.stderr
    read = corvex(option, project, "SELECT TW.A.SRC")
    assert read.returncode == 0 and "redis://h" in read.stdout, read.stderr
    monkeypatch.setenv("TARNWICK_REGISTRY_KEY_FILE", str(key))
    engine.set_user_context(bravik.Bravik("user-1", project))
    try:
        rows = dunvell.open_registry_from_option(option).read_project_rows()
    finally:
        engine.set_user_context(None)
    assert "hunter2" not in repr(rows)
    assert "PASSWORD" in [r for r in rows if r["name"] == "TW.A.SRC"][0]["formula"]


@pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")
def test_cli_alter_positions_and_drop(registry):
    option, project = registry
    assert corvex(option, project, "CREATE FEATURES IN tw.b AS SELECT 1 AS P, P + 1 AS Q, 3 AS R").returncode == 0
    for text in ["ALTER FEATURE TW.B.R SET POSITION FIRST", "ALTER FEATURE TW.B.P SET POSITION AFTER TW.B.R",
                 "ALTER FEATURE TW.B.Q SET POSITION 2"]:
        out = corvex(option, project, text)
        assert out.returncode == 0, out.stderr
    blocked = corvex(option, project, "DROP FEATURE TW.B.P")
    assert blocked.returncode == 1 and "DROP-FEATURE-DEPENDENCY" in blocked.stderr
    assert corvex(option, project, "DROP FEATURE TW.B.Q").returncode == 0
    shown = corvex(option, project, "SHOW FEATURES IN TW.B")
    assert shown.returncode == 0 and "TW.B.Q" not in shown.stdout
