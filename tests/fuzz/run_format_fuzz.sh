#!/usr/bin/env bash
# Builds the fuzz target of FORMAT's round trip with clang (build/fuzz) and
# runs it for a bounded time from the checked-in seed corpus:
#   tests/fuzz/run_format_fuzz.sh [seconds]   (default 30)
# New inputs go to a scratch folder, never into the checked-in corpus. Exits
# non-zero on any crash, leak, sanitizer report or broken property (a
# formatted text that parses to another graph or formats differently again).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-30}"
build="$root/build/fuzz"
jobs="${TW_JOBS:-$(nproc)}"
CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
ninja -C "$build" -j "$jobs" format_roundtrip_fuzzer >/dev/null
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}"
"$build/format_roundtrip_fuzzer" -max_total_time="$seconds" -max_len=2048 -timeout=30 \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$scratch/" \
  "$scratch" "$root/tests/fuzz/corpus/format_roundtrip" 2>"$scratch/log" || {
  tail -n 60 "$scratch/log" >&2
  for artifact in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
    [[ -e "$artifact" ]] && { echo "artifact: $(basename "$artifact")" >&2; xxd "$artifact" | head -20 >&2; }
  done
  exit 1
}
grep -E '^stat::number_of_executed_units|^Done' "$scratch/log" || true
