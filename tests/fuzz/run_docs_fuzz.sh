#!/usr/bin/env bash
# Builds the fuzz target of the documentation readers with clang (build/fuzz)
# and runs it for a bounded time from the checked-in seed corpus:
#   tests/fuzz/run_docs_fuzz.sh [seconds]   (default 30)
# Exits non-zero on any crash, leak, sanitizer report or broken record
# invariant (fuzz_common.sh).
set -euo pipefail
# shellcheck source=tests/fuzz/fuzz_common.sh
. "$(dirname "${BASH_SOURCE[0]}")/fuzz_common.sh"
tw_fuzz_run docs_data "${1:-30}" 4096 20
