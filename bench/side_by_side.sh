#!/usr/bin/env bash
# This engine's translation figures beside the peer compilers', in one run:
#   bench/side_by_side.sh PEER_BENCH_DIR [peer-bench options...]
# PEER_BENCH_DIR is a folder outside the repository where the peer comparison
# is installed (its bench.mjs beside a node_modules of the packages its
# package.json pins). The engine's side is bench/translate_workloads.py on the
# release build's Python module (scripts/build release first), on the
# workloads the peers have too; the peers' side runs after it, and the table
# it prints holds both. Options after the folder go to bench.mjs (--quick,
# --runs=N, --json, ...); the DuckDB target is the default, as the engine's
# figures are DuckDB translations.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
peers="${1:?usage: bench/side_by_side.sh PEER_BENCH_DIR [peer-bench options...]}"
shift
[[ -f "$peers/bench.mjs" && -d "$peers/node_modules" ]] ||
  { echo "side_by_side: $peers holds no installed peer comparison (bench.mjs and node_modules)" >&2; exit 2; }
module="$root/build/release/python"
[[ -d "$module/tarnwick" ]] || { echo "side_by_side: no release build; run scripts/build release" >&2; exit 2; }
ours="$(mktemp --suffix=.json)"
trap 'rm -f "$ours"' EXIT
quick=()
for a in "$@"; do [[ "$a" == --quick ]] && quick=(--runs=1 --budget-ms=200 --warmup-ms=50); done
PYTHONPATH="$module" python3 "$root/bench/translate_workloads.py" --json "${quick[@]}" \
  --workloads=reference,features-10,features-100,features-1000 >"$ours"
targets=(--targets=duckdb)
for a in "$@"; do [[ "$a" == --targets=* ]] && targets=(); done
cd "$peers"
node bench.mjs "${targets[@]}" --merge="$ours" "$@"
