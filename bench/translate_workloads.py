#!/usr/bin/env python3
"""Times whole translations through the Python module on the side-by-side
workloads, and prints them as a table or as JSON that the peer comparison
(`peer-bench --merge=FILE`) reads.

Workloads, over orders(customer_id BIGINT, amount BIGINT, ts TIMESTAMP,
country VARCHAR) bound with BIND_COLUMNS:
  reference       per customer, orders of country 'DE': count, sum, avg,
                  max ts, sum/count and a three-branch CASE bucket on avg
                  (written on the sum: Corvex compares floats only to
                  given digits)
  features-N      feature_i := SUM(amount * i + i) per customer, i = 1..N

Each workload runs in --runs fresh processes: import, setup and the first
call are timed apart (cold), then the call is warmed up and timed until the
budget is spent (warm: median per call).

    PYTHONPATH=build/release/python python3 bench/translate_workloads.py
    ... --json > corvex.json && node bench.mjs --merge=corvex.json
    ... --show WORKLOAD   prints a workload's Corvex text
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HEAD = ("WITH customer_id := INPUT(BIGINT), amount := INPUT(BIGINT), ts := INPUT(TIMESTAMP), "
        "country := INPUT(VARCHAR),\n")
BIND = ("FOR (customer_id, amount, ts, country) := "
        "BIND_COLUMNS(customer_id, amount, ts, country FROM TABLE(orders))")
FEATURE_COUNTS = (10, 100, 1000, 10000)


def workload_text(workload):
    if workload == "reference":
        de = "FILTER (WHERE country = 'DE') GROUP BY customer_id"
        return (HEAD
                + f"  n_orders := COUNT(amount) {de},\n"
                + f"  total_amount := SUM(amount) {de},\n"
                + f"  avg_amount := AVG(amount) {de},\n"
                + f"  last_ts := MAX(ts) {de},\n"
                + "  amount_per_order := total_amount / n_orders,\n"
                + "  avg_bucket := CASE WHEN total_amount >= 100 * n_orders THEN 'high' "
                  "WHEN total_amount >= 20 * n_orders THEN 'mid' ELSE 'low' END\n"
                + "SELECT customer_id, n_orders, total_amount, avg_amount, last_ts, amount_per_order, avg_bucket\n"
                + BIND)
    n = int(workload.split("-", 1)[1])
    defs = ",\n".join(f"  feature_{i} := SUM(amount * {i} + {i}) GROUP BY customer_id" for i in range(1, n + 1))
    names = ", ".join(f"feature_{i}" for i in range(1, n + 1))
    return HEAD + defs + "\nSELECT customer_id, " + names + "\n" + BIND


def child(workload, budget_s, warmup_s, max_calls):
    t0 = time.perf_counter()
    import tarnwick._engine as engine
    from tarnwick._engine.components.orchestrator import orchestrator as entry
    from tarnwick._engine.shared import bravik
    from tarnwick._engine.shared.enums import LanguageEnum
    t1 = time.perf_counter()
    text = workload_text(workload)
    identity = bravik.Bravik.local()

    def call():
        engine.reset_context_vars()
        engine.set_user_context(identity)
        response = entry.query_tw_helper(text, LanguageEnum.DUCKDB, reference="default")
        if response.get("errors"):
            raise SystemExit(f"{workload}: the request failed: {response['errors']}")
        return response

    t2 = time.perf_counter()
    call()
    t3 = time.perf_counter()
    end = t3 + warmup_s
    while time.perf_counter() < end:
        call()
    times = []
    end = time.perf_counter() + budget_s
    while (len(times) < 3 or time.perf_counter() < end) and len(times) < max_calls:
        s = time.perf_counter()
        call()
        times.append(time.perf_counter() - s)
    print(json.dumps({"import_ms": (t1 - t0) * 1e3, "setup_ms": (t2 - t1) * 1e3,
                      "first_call_ms": (t3 - t2) * 1e3, "times_us": [t * 1e6 for t in times]}))


def run_workload(workload, args):
    cold, times = [], []
    for _ in range(args.runs):
        out = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", workload,
                              f"--budget-ms={args.budget_ms / args.runs}", f"--warmup-ms={args.warmup_ms}",
                              f"--max-calls={args.max_calls}"],
                             capture_output=True, text=True)
        if out.returncode != 0:
            raise SystemExit(f"{workload}: {out.stderr.strip()}")
        out = out.stdout
        r = json.loads(out.strip().splitlines()[-1])
        cold.append(r)
        times.extend(r.pop("times_us"))
    times.sort()
    med = lambda key: statistics.median(c[key] for c in cold)
    return {"peer": "corvex", "target": "duckdb", "workload": workload, "supported": True,
            "warm": {"median_us": statistics.median(times), "p10_us": times[len(times) // 10],
                     "p90_us": times[(len(times) * 9) // 10], "calls": len(times)},
            "cold": {"first_call_ms": med("first_call_ms"), "import_ms": med("import_ms"),
                     "setup_ms": med("setup_ms")}}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--json", action="store_true", help="JSON of the peer comparison's shape on stdout")
    p.add_argument("--workloads", default=",".join(["reference"] + [f"features-{n}" for n in FEATURE_COUNTS]))
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--budget-ms", type=float, default=1000)
    p.add_argument("--warmup-ms", type=float, default=300)
    p.add_argument("--max-calls", type=int, default=2000)
    p.add_argument("--show", metavar="WORKLOAD")
    p.add_argument("--child", help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.show:
        print(workload_text(args.show))
        return
    if args.child:
        child(args.child, args.budget_ms / 1e3, args.warmup_ms / 1e3, args.max_calls)
        return
    results = [run_workload(w, args) for w in args.workloads.split(",")]
    if args.json:
        import tarnwick
        print(json.dumps({"peers": [{"id": "corvex", "package": "tarnwick._engine",
                                     "version": getattr(tarnwick, "__version__", "dev"), "language": "corvex",
                                     "mode": "Python module, warm process, in-memory registry"}],
                          "results": results}, indent=2))
        return
    print(f"{'workload':<16}{'warm median':>14}{'p90':>12}{'first call':>12}{'import':>10}")
    for r in results:
        w = r["warm"]
        print(f"{r['workload']:<16}{w['median_us'] / 1e3:>11.3f} ms{w['p90_us'] / 1e3:>9.3f} ms"
              f"{r['cold']['first_call_ms']:>9.1f} ms{r['cold']['import_ms']:>7.1f} ms")


if __name__ == "__main__":
    main()
