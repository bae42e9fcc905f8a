#!/usr/bin/env bash
# Builds one fuzz target over the engine's libraries with clang (build/fuzz)
# and runs it for a bounded time from its checked-in seed corpus:
#   tests/fuzz/run_engine_fuzz.sh format_roundtrip|meta_preprocessor [seconds]
# (default 30 seconds). New inputs go to a scratch folder, never into the
# checked-in corpus. Exits non-zero on any crash, leak, sanitizer report or
# broken property (for FORMAT's round trip: a formatted text that parses to
# another graph or formats differently again; for the pre-processor: an
# answer that is neither a result nor a coded error).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
target="${1:?usage: run_engine_fuzz.sh format_roundtrip|meta_preprocessor [seconds]}"
seconds="${2:-30}"
build="$root/build/fuzz"
jobs="${TW_JOBS:-$(nproc)}"
CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
ninja -C "$build" -j "$jobs" "${target}_fuzzer" >/dev/null
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}"
"$build/${target}_fuzzer" -max_total_time="$seconds" -max_len=2048 -timeout=30 \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$scratch/" \
  "$scratch" "$root/tests/fuzz/corpus/$target" 2>"$scratch/log" || {
  tail -n 60 "$scratch/log" >&2
  for artifact in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
    [[ -e "$artifact" ]] && { echo "artifact: $(basename "$artifact")" >&2; xxd "$artifact" | head -20 >&2; }
  done
  exit 1
}
grep -E '^stat::number_of_executed_units|^Done' "$scratch/log" || true
