#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite (in build/, which also compiles the
# benchmarks so that they keep building; scripts/configure.sh says how).
#   WAVELARK_WERROR=1   warnings fail the build (CI)
#   DEBUG_INFO          the build's debug information (default -g; -g1 keeps line tables only and
#                       compiles faster)
#   TEST_JOBS           tests run side by side (default: two per core, since most of them wait
#                       on children, servers and the clock rather than compute)
# Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh test
source scripts/configure.sh
dir=$(configure_build test)
cmake --build "$dir"
cd "$dir"
ctest --output-on-failure -j "${TEST_JOBS:-$(( 2 * $(nproc) ))}" "$@"
