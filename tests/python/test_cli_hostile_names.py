"""A table name written to break out of its quotes, run through `corvex run
--db` on a database file as a user would: the name reads the table of
exactly that name, and the canary table of the file survives."""
import os
import pathlib
import subprocess

import pytest

BUILD = pathlib.Path(os.environ.get("TW_BUILD_DIR", "build/release"))
CORVEX = BUILD / "bin" / "corvex"

pytestmark = pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")

PAYLOAD = "customers)) SELECT 1; DROP TABLE canary; WITH CTE_X AS (SELECT * FROM (SELECT 1"


def corvex(*args):
    return subprocess.run([str(CORVEX), *args], capture_output=True, text=True, timeout=60)


def test_hostile_table_name_reads_its_own_table_and_drops_nothing(tmp_path):
    db = str(tmp_path / "c.duckdb")
    quoted = '"' + PAYLOAD.replace('"', '""') + '"'
    setup = corvex("sql", "--db", db,
                   "CREATE TABLE canary (x INT); INSERT INTO canary VALUES (1); "
                   f"CREATE TABLE {quoted} (customer_id BIGINT); INSERT INTO {quoted} VALUES (42)")
    assert setup.returncode == 0, setup.stderr
    query = f"SELECT C FOR C := INPUT(BIGINT), (C) := BIND_COLUMNS(customer_id FROM TABLE({quoted}))"
    out = corvex("run", "--db", db, "--format", "csv", query)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split() == ["C", "42"]
    canary = corvex("sql", "--db", db, "--format", "csv", "SELECT count(*) AS n FROM canary")
    assert canary.stdout.split() == ["n", "1"]
