#!/usr/bin/env bash
# Regenerates the golden screenshots in tests/golden/ from the current drawing code.
# Look at the changed pictures before committing them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh
configure_build test >/dev/null
cmake --build build --target wavelark_tests
WAVELARK_UPDATE_GOLDENS=1 ./build/tests/wavelark_tests --gtest_filter='AllScreens/GoldenScreens.*'
git status --short tests/golden || true
