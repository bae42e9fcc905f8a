#!/bin/sh
# Rewrites the expectations of the golden corpus from the current results.
# Use on purpose only, after a deliberate change; review `git diff` after.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${TW_BUILD_DIR:-$here/../../../build/release}
TW_REGENERATE_GOLDEN=1 "$build/tests/test_listener_statements" --gtest_filter='Families/GoldenCorpus.*'
