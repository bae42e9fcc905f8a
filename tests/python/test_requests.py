"""Requests as a user writes them, from Python: two statements of one kind
in one request each act on their own nested answer (on a DuckDB-file
registry and on the PostgreSQL test server, run under scripts/pg_test_server
run), SHOW answers what it is asked, a value is never read as syntax, and an
error points where the user wrote the fault."""
import os
import uuid

import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.actions import utils
from tarnwick._engine.components.orchestrator import orchestrator
from tarnwick._engine.components.registry import docs, dunvell
from tarnwick._engine.shared import cache
from tarnwick._engine.shared import bravik
from tarnwick._engine.shared.enums import LanguageEnum
from tarnwick._engine.shared.exceptions import UserException

DUCKDB = LanguageEnum.DUCKDB


def setting(name):
    value = os.environ.get(name)
    assert value, f"{name} is not set: run the tests under scripts/pg_test_server run"
    return value


@pytest.fixture(params=["duckdb", "postgres"])
def store(request, tmp_path):
    """A fresh registry holding TW.E.A, TW.E.B, TW.E.C and TW.D.X."""
    project = "py-requests-" + uuid.uuid4().hex[:8]
    if request.param == "duckdb":
        option = "duckdb:" + str(tmp_path / "registry.duckdb")
    else:
        dunvell.install_postgres_registry(setting("TW_TEST_PG_OWNER_DSN"), setting("TW_TEST_PG_APP_ROLE"))
        option = "postgres:" + setting("TW_TEST_PG_DSN")
    if request.param == "postgres":
        key = tmp_path / "registry.key"
        key.write_text("a" * 64)
        os.environ["TARNWICK_REGISTRY_KEY_FILE"] = str(key)
    opened = dunvell.open_registry_from_option(option)
    engine.reset_context_vars()
    engine.set_user_context(bravik.Bravik("user-1", project))
    with engine.registry_store_scope(opened):
        run("CREATE FEATURES IN tw.e AS SELECT 1 AS A, 2 AS B, 3 AS C")
        run("CREATE FEATURES IN tw.d AS SELECT 4 AS X")
    yield opened, project
    engine.reset_context_vars()


@pytest.fixture
def local(tmp_path):
    """A request context of the local identity over a fresh registry file."""
    engine.reset_context_vars()
    engine.set_user_context(bravik.Bravik.local())
    opened = dunvell.open_duckdb_registry(str(tmp_path / "registry.duckdb"))
    with engine.registry_store_scope(opened), engine.registry_sql_session_scope(opened._db):
        yield
    engine.reset_context_vars()


def run(text):
    return orchestrator.query_tw_helper(text, DUCKDB, reference="default")["data"]["default"]


def in_request(store, text):
    opened, project = store
    engine.reset_context_vars()
    engine.set_user_context(bravik.Bravik("user-1", project))
    with engine.registry_store_scope(opened):
        return run(text)


def repeats(entries, name):
    """The entry `name` and its renamed repeats, in the order they were added."""
    return [v for k, v in entries.items() if k == name or (k.startswith(name + "_") and len(k) == len(name) + 9)]


@pytest.mark.parametrize("text, answer, stored", [
    ("START TRANSACTION; DROP FEATURE TW.E.A; DROP FEATURE TW.E.B; COMMIT",
     {"TW.E.A": "DELETED", "TW.E.B": "DELETED"}, ["TW.D.X", "TW.E.C"]),
    ("START TRANSACTION; ALTER FEATURE TW.E.B SET description = 'bee'; "
     "ALTER FEATURE TW.E.C SET description = 'sea'; COMMIT",
     {"TW.E.B": "ALTERED", "TW.E.C": "ALTERED"}, ["TW.D.X", "TW.E.A", "TW.E.B=bee", "TW.E.C=sea"]),
])
def test_two_changes_in_one_request_change_their_own_features(store, text, answer, stored):
    out = in_request(store, text)
    assert {name: result[0] for name, result in out["features_result"].items()} == answer
    rows = store[0].read_project_rows()
    assert [r["name"] + ("=" + r["description"] if r.get("description") else "") for r in rows] == stored


@pytest.mark.parametrize("text, names", [
    ("START TRANSACTION; SHOW FEATURES IN tw.e; SHOW FEATURES IN tw.d; COMMIT",
     [["TW.E.A", "TW.E.B", "TW.E.C"], ["TW.D.X"]]),
    ("START TRANSACTION; SHOW FUNCTIONS LIKE 'UPPER'; SHOW FUNCTIONS LIKE 'LOWER'; COMMIT", [["UPPER"], ["LOWER"]]),
    ("SHOW RECENT FEATURES IN tw.d", [["TW.D.X"]]),
])
def test_every_show_answers_its_own_question(store, text, names):
    out = in_request(store, text)
    assert [[row["NAME"] for row in rows] for rows in repeats(out, "entities")] == names


def test_star_items_select_each_their_own_features(store):
    out = in_request(store, "SELECT *(FEATURES IN tw.d), *(FEATURES IN tw.e)")
    assert utils.query_duckdb_local(out["query_sql"]) == [{"TW.D.X": 4, "TW.E.A": 1, "TW.E.B": 2, "TW.E.C": 3}]


@pytest.mark.parametrize("show, columns, rows", [
    ("FEATURES (COLUMNS (NAME, DATATYPE AS T)) IN tw.d", ["NAME", "T"], [{"NAME": "TW.D.X", "T": "BIGINT"}]),
    ("FEATURES (EXCLUDE (CREATED_AT, UPDATED_AT, CREATED_BY, UPDATED_BY, META, DEPENDENCIES, SIGNATURE, INPUTS, "
     "RESTRICTIONS, STATUS, POSITION, FORMULA, FUNCTION)) IN tw.d", ["NAME", "DATATYPE"],
     [{"NAME": "TW.D.X", "DATATYPE": "BIGINT"}]),
    ("JDBC SCHEMAS", ["TABLE_SCHEM", "TABLE_CATALOG"],
     [{"TABLE_SCHEM": "TW.D", "TABLE_CATALOG": "tw"}, {"TABLE_SCHEM": "TW.E", "TABLE_CATALOG": "tw"}]),
    ("JDBC TABLES IN tw.d", ["TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE"],
     [{"TABLE_CAT": "tw", "TABLE_SCHEM": "TW.D", "TABLE_NAME": "X", "TABLE_TYPE": "TABLE"}]),
    ("JDBC COLUMNS IN tw.d.x", ["TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME"],
     [{"TABLE_CAT": "tw", "TABLE_SCHEM": "TW.D", "TABLE_NAME": "X", "COLUMN_NAME": "X", "DATA_TYPE": "-5",
       "TYPE_NAME": "BIGINT"}]),
])
def test_show_answers_the_columns_and_entities_asked(store, show, columns, rows):
    out = in_request(store, "SHOW " + show)
    assert [c[0] for c in out["query_outputs"]] == columns
    assert utils.query_duckdb_local(out["query_sql"]) == rows


@pytest.mark.parametrize("language, marker", [("MD", None), ("SVELTE", "SVELTE_PATH")])
def test_show_docs_returns_page_content(local, language, marker):
    # The host loads the packaged documentation; SHOW DOCS' rows are cached.
    assert docs.initialize_docs_dict() > 0
    cache._clear()
    out = run(f"SHOW DOCS (INCLUDE (CONTENT), LANGUAGE {language}) LIMIT 3")
    columns = [c[0] for c in out["query_outputs"]]
    assert "CONTENT" in columns
    assert (marker in columns) == (marker is not None)
    assert out["entities"] and all(isinstance(row["CONTENT"], str) and row["CONTENT"] for row in out["entities"])


@pytest.mark.parametrize("text, code, line, column", [
    ("SELECT *", "SELECT-ALL-NOT-SUPPORTED", 1, 7),
    ("SELECT X := UPPER(1)", "FUNCTION-SIGNATURE-UNKNOWN", 1, 18),
    ("CONST c := 1\nSELECT A := 1,\n  X := UPPER(@literal(c))", "FUNCTION-SIGNATURE-UNKNOWN", 3, 13),
    ("WITH A := ABS(A) SELECT A", "CYCLE-DETECTED", 1, 10),
])
def test_errors_point_where_the_user_wrote_the_fault(local, text, code, line, column):
    with pytest.raises(UserException) as err:
        run(text)
    assert err.value.code == code
    first = err.value.location[0]
    assert (first.line, first.column) == (line, column)


@pytest.mark.parametrize("text, rows", [
    ("SELECT X := LPAD('hi', 5, '*')", [{"X": "***hi"}]),
    ("SELECT X := '*(FUNCTIONS)'", [{"X": "*(FUNCTIONS)"}]),
    ("SELECT A := 1 WHERE TRUE", [{"A": 1}]),
    ("WITH E := 5 SELECT E", [{"E": 5}]),
    ("CONST a := ARRAY['B'] SELECT 5 AS B, @literal(a) AS L", [{"B": 5, "L": ["B"]}]),
])
def test_values_are_never_read_as_syntax(local, text, rows):
    out = run(text)
    assert utils.query_duckdb_local(out["query_sql"]) == rows
