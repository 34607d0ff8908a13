#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite.
#   WAVELARK_WERROR=1   warnings fail the build (CI)
#   DEBUG_INFO          the build's debug information (default -g; -g1 keeps line tables only and
#                       compiles faster)
#   TEST_JOBS           tests run side by side (default: two per core, since most of them wait
#                       on children, servers and the clock rather than compute)
# Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh test
werror=OFF
[ "${WAVELARK_WERROR:-0}" = 1 ] && werror=ON
debug_info=${DEBUG_INFO:--g}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAVELARK_WERROR="$werror" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $debug_info -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $debug_info -DNDEBUG" >/dev/null
cmake --build build
cd build
ctest --output-on-failure -j "${TEST_JOBS:-$(( 2 * $(nproc) ))}" "$@"
