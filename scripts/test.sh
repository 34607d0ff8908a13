#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite.
#   WAVELARK_WERROR=1   warnings fail the build (CI)
#   TEST_JOBS           tests run side by side (default: two per core, since most of them wait
#                       on children, servers and the clock rather than compute)
# Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
werror=OFF
[ "${WAVELARK_WERROR:-0}" = 1 ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAVELARK_WERROR="$werror" >/dev/null
cmake --build build
cd build
ctest --output-on-failure -j "${TEST_JOBS:-$(( 2 * $(nproc) ))}" "$@"
