#!/usr/bin/env python3
"""Times the corvex tool as whole processes: each command runs in --runs
fresh processes, one after the other and interleaved with the others (so
that a burst of load on the machine falls on all of them alike), and the
median and minimum wall time and the median peak RSS are printed.

Commands:
  translate-reference  `corvex translate` of the side-by-side reference
                       workload (bench/translate_workloads.py --show reference)
  translate-small      `corvex translate "SELECT 1 AS X"`
  run-readme           the README's `corvex run` example
  sql-small            `corvex sql "SELECT 1"`

Also checks that a translation never loads DuckDB (it reads no stored
feature, so it opens no registry database). --callgrind prints each
command's instruction count under valgrind instead of timing it.

    scripts/build release && python3 bench/whole_process.py [--runs=15] [--json]

--baseline=PATH also runs another build of the tool (say, a copy of the
binary before a change), interleaved with this one, and prints its figures
beside: the same load falls on both.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from translate_workloads import workload_text  # noqa: E402

README_RUN = ("SELECT K, SUM(V) GROUP BY K AS TOTAL FOR K := INPUT(VARCHAR), V := INPUT(BIGINT), "
              "BIND_VALUES(ARRAY[ROW('a', 1), ROW('b', 2), ROW('a', 3)]) AS (K, V) ORDER BY K")


def commands(corvex, reference_file):
    return {
        "translate-reference": [corvex, "translate", "-f", reference_file],
        "translate-small": [corvex, "translate", "SELECT 1 AS X"],
        "run-readme": [corvex, "run", README_RUN],
        "sql-small": [corvex, "sql", "SELECT 1"],
    }


def run_once(argv):
    """Wall time in ms and peak RSS in KB of one process."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.perf_counter() - start) * 1000
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"whole_process: {' '.join(argv[1:2])} failed with status {status}")
    return wall, usage.ru_maxrss


def loads_duckdb(argv):
    env = dict(os.environ, LD_DEBUG="files")
    out = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, text=True)
    return "libduckdb" in out.stderr


def instructions(argv):
    with tempfile.NamedTemporaryFile(suffix=".callgrind") as out:
        res = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out.name}"] + argv,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in res.stderr.splitlines():
        if "refs:" in line:
            return int(line.rsplit(":", 1)[1].strip().replace(",", ""))
    sys.exit("whole_process: no instruction count from valgrind")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--corvex", default=os.path.join(ROOT, "build", "release", "bin", "corvex"))
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--only", default="", help="comma-separated command names")
    ap.add_argument("--json", action="store_true")
    ap.add_argument("--callgrind", action="store_true")
    ap.add_argument("--baseline", default="", help="another corvex binary, run interleaved with this one")
    args = ap.parse_args()
    if not os.access(args.corvex, os.X_OK):
        sys.exit(f"whole_process: no {args.corvex}; run scripts/build release")
    with tempfile.NamedTemporaryFile("w", suffix=".cvx") as ref:
        ref.write(workload_text("reference"))
        ref.flush()
        cmds = commands(args.corvex, ref.name)
        if args.only:
            cmds = {k: v for k, v in cmds.items() if k in args.only.split(",")}
        if args.baseline:
            if not os.access(args.baseline, os.X_OK):
                sys.exit(f"whole_process: no {args.baseline}")
            base = commands(args.baseline, ref.name)
            cmds = {key: argv for name in cmds for key, argv in ((name, cmds[name]), (f"{name} (baseline)", base[name]))}
        result = {}
        if args.callgrind:
            for name, argv in cmds.items():
                result[name] = {"instructions": instructions(argv)}
        else:
            samples = {name: [] for name in cmds}
            for _ in range(args.runs):
                for name, argv in cmds.items():
                    samples[name].append(run_once(argv))
            for name, runs in samples.items():
                walls = [w for w, _ in runs]
                result[name] = {"median_ms": round(statistics.median(walls), 1), "min_ms": round(min(walls), 1),
                                "max_rss_kb": int(statistics.median(r for _, r in runs)), "runs": len(runs)}
        translate = commands(args.corvex, ref.name)["translate-reference"]
        result["translate-loads-duckdb"] = loads_duckdb(translate)
    if args.json:
        print(json.dumps(result, indent=2))
        return
    for name, r in result.items():
        if name == "translate-loads-duckdb":
            print(f"{'translation loads DuckDB':33s} {'yes' if r else 'no'}")
        elif "instructions" in r:
            print(f"{name:33s} {r['instructions']:>14,} instructions")
        else:
            print(f"{name:33s} median {r['median_ms']:7.1f} ms  min {r['min_ms']:7.1f} ms  "
                  f"rss {r['max_rss_kb']:>7} KB  ({r['runs']} runs)")


if __name__ == "__main__":
    main()
