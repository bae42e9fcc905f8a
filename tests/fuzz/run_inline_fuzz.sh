#!/usr/bin/env bash
# Builds the fuzz target of the readers of inline CSV and JSON data with
# clang (build/fuzz) and runs it for a bounded time from the checked-in seed
# corpus:
#   tests/fuzz/run_inline_fuzz.sh [seconds]   (default 30)
# Exits non-zero on any crash, leak, sanitizer report, error outside the
# readers' own codes or broken row invariant (fuzz_common.sh).
set -euo pipefail
# shellcheck source=tests/fuzz/fuzz_common.sh
. "$(dirname "${BASH_SOURCE[0]}")/fuzz_common.sh"
tw_fuzz_run inline_data "${1:-30}" 4096 20
