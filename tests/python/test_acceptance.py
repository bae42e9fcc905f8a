"""The end-to-end corpus of tests/acceptance through the host: each query
translated by the Python module and by `corvex run`, both run on the user's
database file that holds the corpus tables, against the rows computed by
hand. (The module has no DuckDB of its own for user data: the SQL it gives
runs through `corvex sql --db`.)"""
import json
import os
import pathlib
import subprocess

import pytest

import tarnwick._engine as engine
from tarnwick._engine.components.orchestrator import orchestrator
from tarnwick._engine.components.registry import dunvell
from tarnwick._engine.shared import bravik
from tarnwick._engine.shared.enums import LanguageEnum

ROOT = pathlib.Path(__file__).resolve().parents[2]
CORPUS = json.loads((ROOT / "tests" / "acceptance" / "corpus.json").read_text())
BUILD = pathlib.Path(os.environ.get("TW_BUILD_DIR", "build/release"))
CORVEX = BUILD / "bin" / "corvex"

pytestmark = pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")


def corvex(*args):
    out = subprocess.run([str(CORVEX), *args], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    return out.stdout


@pytest.fixture(scope="module")
def database(tmp_path_factory):
    path = tmp_path_factory.mktemp("acceptance") / "corpus.duckdb"
    corvex("sql", "--db", str(path), "; ".join(CORPUS["tables"]))
    return path


def rows_of(printed, columns):
    return [[row[c] for c in columns] for row in json.loads(printed)]


def same(actual, expected):
    """JSON values equal, numbers by value."""
    if isinstance(expected, bool) or expected is None or isinstance(expected, str):
        return actual == expected
    if isinstance(expected, (int, float)):
        if isinstance(actual, str):  # a DECIMAL printed as its text
            try:
                actual = float(actual)
            except ValueError:
                return False
        return isinstance(actual, (int, float)) and not isinstance(actual, bool) and abs(actual - expected) < 1e-9
    if isinstance(expected, list):
        return isinstance(actual, list) and len(actual) == len(expected) and all(map(same, actual, expected))
    return isinstance(actual, dict) and list(actual) == list(expected) and all(same(actual[k], expected[k]) for k in expected)


@pytest.mark.parametrize("query", CORPUS["queries"], ids=[q["name"] for q in CORPUS["queries"]])
def test_rows_through_the_module_and_corvex_run(query, database):
    engine.reset_context_vars()
    engine.set_user_context(bravik.Bravik.local())
    try:
        # An empty in-memory registry, as `corvex run` opens without --registry.
        with engine.registry_store_scope(dunvell.open_duckdb_registry(":memory:")):
            response = orchestrator.query_tw_helper(query=query["query"], language=LanguageEnum.DUCKDB, reference="default")
    finally:
        engine.reset_context_vars()
    sql = response["data"]["default"]["query_sql"]
    through_module = rows_of(corvex("sql", "--db", str(database), "--format", "json", sql), query["columns"])
    through_cli = rows_of(corvex("run", "--db", str(database), "--format", "json", query["query"]), query["columns"])
    assert same(through_module, query["rows"]), through_module
    assert same(through_cli, query["rows"]), through_cli
