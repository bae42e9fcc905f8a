#!/usr/bin/env bash
# Builds one fuzz target over the engine's libraries with clang (build/fuzz)
# and runs it for a bounded time from its checked-in seed corpus:
#   tests/fuzz/run_engine_fuzz.sh format_roundtrip|meta_preprocessor|query_entry [seconds]
# (default 30 seconds). Exits non-zero on any crash, leak, sanitizer report
# or broken property (for FORMAT's round trip: a formatted text that parses
# to another graph or formats differently again; for the pre-processor: an
# answer that is neither a result nor a coded error); see fuzz_common.sh.
set -euo pipefail
# shellcheck source=tests/fuzz/fuzz_common.sh
. "$(dirname "${BASH_SOURCE[0]}")/fuzz_common.sh"
target="${1:?usage: run_engine_fuzz.sh format_roundtrip|meta_preprocessor|query_entry [seconds]}"
tw_fuzz_run "$target" "${2:-30}" 2048 30
