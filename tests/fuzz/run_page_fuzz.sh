#!/usr/bin/env bash
# Builds the fuzz target of the SHOW DOCS page conversion with clang
# (build/fuzz) and runs it for a bounded time from the checked-in seed corpus:
#   tests/fuzz/run_page_fuzz.sh [seconds]   (default 30)
# Exits non-zero on any crash, leak, sanitizer report, error, slow input or
# broken output invariant (fuzz_common.sh).
set -euo pipefail
# shellcheck source=tests/fuzz/fuzz_common.sh
. "$(dirname "${BASH_SOURCE[0]}")/fuzz_common.sh"
tw_fuzz_run page_conversion "${1:-30}" 65536 10
