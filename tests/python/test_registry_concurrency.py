"""Several processes on one registry file: they take turns (DuckDB lets one
process hold a file at a time) and every write is kept; the file stays
small however many small writes it takes."""

import os
import pathlib
import subprocess
import threading

import pytest

CORVEX = pathlib.Path(os.environ.get("TW_BUILD_DIR", "build/release")) / "bin" / "corvex"


def corvex(db, text, env):
    return subprocess.run([str(CORVEX), "run", "--registry", f"duckdb:{db}", text], capture_output=True, text=True,
                          timeout=300, env=env)


@pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")
def test_eight_processes_of_six_creates_keep_all_48(tmp_path):
    db = tmp_path / "registry.duckdb"
    # The wait bound is raised from its 10 s: a loaded test machine slows
    # each holder down, and what is tested here is that no write is lost.
    env = dict(os.environ, TARNWICK_REGISTRY_LOCK_WAIT="120")
    failures = []

    def worker(w):
        for r in range(6):
            out = corvex(db, f"CREATE FEATURES IN tw.c AS SELECT {w * 10 + r} AS F_{w}_{r}", env)
            if out.returncode != 0:
                failures.append((w, r, out.returncode, out.stderr))

    threads = [threading.Thread(target=worker, args=(w,)) for w in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
    out = corvex(db, "SHOW FEATURES IN TW.C", env)
    assert out.returncode == 0, out.stderr
    assert sorted(line.split("|")[1].strip() for line in out.stdout.splitlines() if "TW.C.F_" in line) == sorted(
        f"TW.C.F_{w}_{r}" for w in range(8) for r in range(6))
    out = corvex(db, "SELECT TW.C.F_7_5 + TW.C.F_0_0 AS S", env)
    assert out.returncode == 0 and " 75 " in out.stdout, out.stdout + out.stderr


@pytest.mark.skipif(not CORVEX.exists(), reason="corvex CLI not built")
def test_sixty_single_creates_stay_small(tmp_path):
    db = tmp_path / "registry.duckdb"
    env = dict(os.environ)
    for i in range(60):
        out = corvex(db, f"CREATE FEATURES IN tw.g AS SELECT {i} AS F{i}", env)
        assert out.returncode == 0, out.stderr
    # Each write used to leave a row group (and a block) of its own: 34 MB.
    wal = pathlib.Path(f"{db}.wal")
    assert db.stat().st_size + (wal.stat().st_size if wal.exists() else 0) < 4 * 1024 * 1024
    out = corvex(db, "SELECT TW.G.F0 + TW.G.F59 AS S", env)
    assert out.returncode == 0 and " 59 " in out.stdout, out.stdout + out.stderr
