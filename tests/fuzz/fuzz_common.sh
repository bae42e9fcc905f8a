# Shared by the tests/fuzz/run_*_fuzz.sh scripts (sourced, not run; one run
# per script, which owns the EXIT trap):
#   tw_fuzz_run <target> <seconds> <max_len> <timeout> [libFuzzer options...]
# builds <target>_fuzzer in build/fuzz, or in TW_FUZZ_BUILD if set (clang,
# only that target and what it links) and fuzzes it for <seconds> from tests/fuzz/corpus/<target>. New
# inputs go to a scratch folder, never into the checked-in corpus. Returns
# non-zero on any crash, leak, timeout, sanitizer report or broken invariant
# of the target, after printing the end of the log and the failing input.
#
# Leaks are looked for once, over everything the run executed, when the
# process ends (LeakSanitizer at exit), rather than after every input that
# allocated more than it freed: libFuzzer's per-input check re-runs such an
# input and scans the whole heap, and the parser's prediction caches make
# most inputs look like that. When the exit check finds a leak, the corpus of
# the run is replayed with the per-input check to name the input.
#
# ASan keeps 32 MB of freed memory in quarantine instead of 256 MB: one
# input frees far less than that, so a use after free within an input is
# still caught, and the smaller quarantine spares the page faults of
# cycling a quarter of a gigabyte through the allocator. New blocks are
# filled with garbage up to 256 bytes instead of 4 KB: small objects, where
# an unset member lives, are still filled; the parser's large buffers are not
# written twice.

tw_fuzz_run() {
  local target="$1" seconds="$2" max_len="$3" timeout="$4"
  shift 4
  local root build jobs scratch
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  build="${TW_FUZZ_BUILD:-$root/build/fuzz}"
  jobs="${TW_JOBS:-$(nproc)}"
  CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
  # The build's own output is kept out of the run's log, but a failed build
  # shows its end: the compiler's message is what the reader needs.
  if ! ninja -C "$build" -j "$jobs" "${target}_fuzzer" >"$build/build_${target}.log" 2>&1; then
    tail -n 60 "$build/build_${target}.log" >&2
    return 1
  fi
  scratch="$(mktemp -d)"
  # shellcheck disable=SC2064
  trap "rm -rf '$scratch'" EXIT
  mkdir "$scratch/corpus"
  local binary="$build/${target}_fuzzer" seeds="$root/tests/fuzz/corpus/$target"
  # One fixed seed unless TW_FUZZ_SEED says otherwise (0: a random one): a
  # short run then walks the same inputs each time, so that it judges the
  # change under test rather than the luck of the draw; campaigns that look
  # for new findings run longer with TW_FUZZ_SEED=0.
  local -a options=(-max_len="$max_len" -timeout="$timeout" -rss_limit_mb=4096 -artifact_prefix="$scratch/"
    -seed="${TW_FUZZ_SEED:-1}")
  local asan="quarantine_size_mb=32:max_malloc_fill_size=256:${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
  # The targets that read Corvex text from the top (the parse entry and the
  # request entry): a dictionary of the literal tokens of the grammar
  # (keywords and operators are what a mutation of a text should insert).
  # The targets that parse (the native entry, the pre-processor, FORMAT's
  # round trip, the request entry) take the plain schedule: the entropic one updates a
  # frequency per feature hit on every execution, a parse hits tens of
  # thousands and none of them saturates within a run of a minute. It cost
  # the parse target a tenth of its run and the round trip over two thirds
  # (23 against 814 executions per second), and the plain schedule reached
  # more coverage in runs of the same length.
  if [[ "$target" == native_parse || "$target" == query_entry ]]; then
    tw_fuzz_token_dictionary "$build/generated/native/generated/CorvexLexer.tokens" >"$scratch/tokens.dict"
    options+=(-dict="$scratch/tokens.dict")
  fi
  case "$target" in
    native_parse | meta_preprocessor | format_roundtrip | query_entry) options+=(-entropic=0) ;;
  esac
  local rc=0
  ASAN_OPTIONS="$asan" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}" \
    "$binary" "${options[@]}" -detect_leaks=0 -max_total_time="$seconds" -print_final_stats=1 "$@" \
    "$scratch/corpus" "$seeds" 2>"$scratch/log" || rc=$?
  if (( rc != 0 )) && grep -q 'ERROR: LeakSanitizer' "$scratch/log" && ! compgen -G "$scratch/leak-*" >/dev/null; then
    # Name the leaking input: every input of the run once, each checked.
    ASAN_OPTIONS="$asan" LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}" \
      "$binary" "${options[@]}" -detect_leaks=1 -runs=0 "$@" "$scratch/corpus" "$seeds" \
      2>"$scratch/replay.log" || true
    tail -n 40 "$scratch/replay.log" >&2
  fi
  if (( rc != 0 )); then
    tail -n 60 "$scratch/log" >&2
    for artifact in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
      [[ -e "$artifact" ]] && { echo "artifact: $(basename "$artifact")" >&2; xxd "$artifact" | head -20 >&2; }
    done
    return 1
  fi
  echo "${target}: $(grep -E '^Done' "$scratch/log" || true);" \
    "$(grep -E '^stat::average_exec_per_sec' "$scratch/log" | awk '{print $2}') executions per second"
}

# libFuzzer dictionary lines from an ANTLR .tokens file: its quoted literals.
tw_fuzz_token_dictionary() {
  python3 - "$1" <<'PY'
import sys
for line in open(sys.argv[1], encoding="utf-8"):
    literal, _, _ = line.rstrip("\n").rpartition("=")
    if len(literal) < 2 or literal[0] != "'" or literal[-1] != "'":
        continue
    text = literal[1:-1].replace("\\'", "'").replace("\\\\", "\\")
    escaped = "".join(c if c.isprintable() and c not in '"\\' else "\\x%02x" % ord(c)
                      for c in text if ord(c) < 256)
    if escaped:
        print('"%s"' % escaped)
PY
}
