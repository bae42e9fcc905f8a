"""Credentials of source definitions through the CLI: whatever shows a stored
definition (DESCRIBE, SHOW FEATURES, SHOW CREATE FEATURES, the plan and
the debug entries of the response record) shows none of them, and the
registry file holds none of them in the clear."""

import json
import os
import pathlib
import stat
import subprocess

import pytest

CORVEX = pathlib.Path(os.environ.get("TW_BUILD_DIR", "build/release")) / "bin" / "corvex"

# Each secret is a text found nowhere else, so that a leak names its path.
SOURCES = {
    "RED": "SOURCE_REDIS('redis://ann:UINFO1@cache:6379/0' WITH (USERNAME = 'USERNAME2', PASSWORD = 'PASSWORD3'))",
    "QS": "SOURCE_JDBC('postgresql://h/db?user=me&password=QUERY4&sslmode=require')",
    "TOK": "SOURCE_HTTP('https://api/v1?page=1&access_token=TOKEN5')",
    "UI": "SOURCE_JDBC('postgresql://me:UINFO6@h/db')",
    "HDR": "SOURCE_HTTP('https://api/x' WITH (HEADERS = ROW('Bearer HEADER7' AS authorization)))",
}
SECRETS = ["UINFO1", "USERNAME2", "PASSWORD3", "QUERY4", "TOKEN5", "UINFO6", "HEADER7"]
NAMES = ", ".join(f"TW.S.{n}" for n in SOURCES)


def corvex(*args, env=None):
    return subprocess.run([str(CORVEX), *args], capture_output=True, text=True, timeout=120,
                          env=env or dict(os.environ))


def leaks(value, path=""):
    """(path, secret) for every string in the JSON value that holds a secret."""
    if isinstance(value, dict):
        return [hit for k, v in value.items() for hit in leaks(v, f"{path}/{k}")]
    if isinstance(value, list):
        return [hit for i, v in enumerate(value) for hit in leaks(v, f"{path}/{i}")]
    if isinstance(value, str):
        return [(path, s) for s in SECRETS if s in value]
    return []


@pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")
def test_no_display_path_shows_a_credential(tmp_path):
    db = tmp_path / "registry.duckdb"
    option = f"duckdb:{db}"
    create = ", ".join(f"{sql} AS {name}" for name, sql in SOURCES.items())
    out = corvex("run", "--registry", option, f"CREATE FEATURES IN tw.s AS SELECT {create}")
    assert out.returncode == 0, out.stderr

    # Owner-only file and key; no secret in the clear in either file of the registry.
    for path in (db, pathlib.Path(f"{db}.key")):
        assert stat.S_IMODE(path.stat().st_mode) == 0o600, path
    for path in tmp_path.iterdir():
        if path.suffix != ".key":
            data = path.read_bytes()
            assert [s for s in SECRETS if s.encode() in data] == [], path

    for text in [f"DESCRIBE {NAMES}", "SHOW FEATURES IN TW.S", f"SHOW CREATE FEATURES {NAMES}",
                 *(f"SELECT TW.S.{n}" for n in SOURCES)]:
        out = corvex("translate", "--json", "--debug", "--registry", option, text)
        assert out.returncode == 0, (text, out.stderr)
        record = json.loads(out.stdout)
        # The SQL of a SELECT must connect: it is the one place a credential stays.
        shown = [(p, s) for p, s in leaks(record) if not p.endswith("/query_sql")]
        assert shown == [], text
        assert "***REDACTED***" in out.stdout, text

    # What the masks keep: the configuration's shape and what is no secret.
    described = json.loads(corvex("translate", "--json", "--registry", option, "DESCRIBE TW.S.RED, TW.S.QS").stdout)
    red, qs = described["data"]["default"]["entities"]
    assert json.loads(red["computed_properties"]["config_as_json"]) == {
        "function": "SOURCE_REDIS", "uri": "redis://***REDACTED***@cache:6379/0", "username": "***REDACTED***"}
    assert qs["params"]["dsn"]["value"] == "postgresql://h/db?user=me&password=***REDACTED***&sslmode=require"


@pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")
def test_a_key_file_others_may_read_is_refused(tmp_path):
    key = tmp_path / "registry.key"
    key.write_bytes(os.urandom(32))
    key.chmod(0o644)
    env = dict(os.environ, TARNWICK_REGISTRY_KEY_FILE=str(key))
    text = f"CREATE FEATURES IN tw.s AS SELECT {SOURCES['RED']} AS RED"
    out = corvex("run", "--registry", f"duckdb:{tmp_path / 'r.duckdb'}", text, env=env)
    assert out.returncode == 1 and "REGISTRY-KEY-FILE-TOO-OPEN" in out.stderr, out.stderr
    assert "0644" in out.stderr and "chmod 600" in out.stderr
    key.chmod(0o600)
    out = corvex("run", "--registry", f"duckdb:{tmp_path / 'r.duckdb'}", text, env=env)
    assert out.returncode == 0, out.stderr
