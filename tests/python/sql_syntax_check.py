"""SQL syntax check for the dialects no test can run (TRINO, BIGQUERY,
DATAFUSION), through the checkers that scripts/setup fetches into
.deps/sqlcheck. Syntax only: function names are not checked."""
import pathlib
import shutil
import subprocess

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "scripts" / "sql_check" / "check.mjs"


def available():
    return shutil.which("node") is not None and (ROOT / ".deps" / "sqlcheck" / "node_modules" / "dt-sql-parser").is_dir()


def syntax_error(dialect, statement):
    """Empty text when `statement` parses in `dialect`, else the checker's message."""
    run = subprocess.run(["node", str(CHECK), dialect], input=statement, capture_output=True, text=True, check=False)
    return "" if run.returncode == 0 else (run.stderr or run.stdout or "syntax check failed")
