#!/usr/bin/env bash
# Builds the fuzz target of the native parse entry with clang (build/fuzz) and
# runs it for a bounded time from the checked-in seed corpus, with a
# dictionary of the grammar's literal tokens:
#   tests/fuzz/run_native_fuzz.sh [seconds]   (default 60)
# Exits non-zero on any crash, leak, sanitizer report or broken record
# invariant (fuzz_common.sh).
set -euo pipefail
# shellcheck source=tests/fuzz/fuzz_common.sh
. "$(dirname "${BASH_SOURCE[0]}")/fuzz_common.sh"
tw_fuzz_run native_parse "${1:-60}" 4096 20
