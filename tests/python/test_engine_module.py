"""The extension module loads and reaches the embedded database."""
import re
import subprocess
import os
import pathlib

import tarnwick


def test_module_version_and_duckdb():
    assert tarnwick._engine.__version__ == tarnwick.__version__
    assert re.match(r"v?\d+\.\d+\.\d+", tarnwick._engine.duckdb_version())


def _corvex():
    return pathlib.Path(os.environ["TW_BUILD_DIR"]) / "bin" / "corvex"


def test_cli_sql_formats():
    table = subprocess.run([_corvex(), "sql", "SELECT 1 AS a, 'x,y' AS b"], capture_output=True, text=True, check=True)
    lines = table.stdout.splitlines()
    assert lines[1].split() == ["|", "a", "|", "b", "|"]
    assert lines[4].split() == ["|", "1", "|", "x,y", "|"]
    assert table.stdout.rstrip().endswith("1 row")
    csv = subprocess.run([_corvex(), "sql", "--format", "csv", "SELECT 1 AS a, 'x,y' AS b"],
                         capture_output=True, text=True, check=True)
    assert csv.stdout == 'a,b\n1,"x,y"\n'
    js = subprocess.run([_corvex(), "sql", "--format", "json", "SELECT [1, 2] AS l, NULL AS n"],
                        capture_output=True, text=True, check=True)
    assert js.stdout.replace(" ", "").replace("\n", "") == '[{"l":[1,2],"n":null}]'


def test_cli_sql_error_is_reported():
    r = subprocess.run([_corvex(), "sql", "SELECT * FROM missing_table"], capture_output=True, text=True)
    assert r.returncode == 1
    assert "missing_table" in r.stderr
