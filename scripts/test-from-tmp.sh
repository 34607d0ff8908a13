#!/usr/bin/env bash
# Runs the tests that read the checkout or start the program from a copy of the build under /tmp:
# the test program, the program and the golden pictures copied to a fresh folder there, with the
# working folder there too. As root the copy runs in its private namespace, whose own /tmp must
# still show that folder; the run fails when it does not run isolated there.
#
#   scripts/test-from-tmp.sh [build-folder]     (default: build, built by scripts/test.sh)
#
# Environment: TEST_FILTER, the cases to run (a --gtest_filter; default: the isolation's own
# tests, the golden pictures and the runs of the program); TEST_JOBS, the cases run side by side
# (default: one per core). About 30 s on four free cores.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$(realpath "${1:-build}")
filter=${TEST_FILTER:-"TestIsolation*:*/TestIsolationCopy.*:*/GoldenScreens.*:Binary*:InputEndToEnd*:DesktopPlayerEndToEnd*:CrossRuntime*"}
for file in tests/wavelark_tests wavelark; do
    [ -x "$build/$file" ] || { echo "no $file in $build: build it first (scripts/test.sh)" >&2; exit 1; }
done

copy=$(mktemp -d /tmp/wavelark-from-tmp-XXXXXX)
trap 'rm -rf "$copy"' EXIT
if [ "$(id -u)" = 0 ]; then
    # Left in the machine's /tmp: the copy's private /tmp never shows it.
    outside=/tmp/wavelark-isolation-left-outside
    trap 'rm -rf "$copy" "$outside"' EXIT
    : >"$outside"
fi
mkdir -p "$copy/build/tests" "$copy/source/tests"
cp "$build/tests/wavelark_tests" "$copy/build/tests/"
cp "$build/wavelark" "$copy/build/"
cp -r "$source_dir/tests/golden" "$copy/source/tests/"

# The copy's own program and pictures, in place of the build's.
export WAVELARK_TEST_PROGRAM="$copy/build/wavelark" WAVELARK_TEST_SOURCE_DIR="$copy/source"
cd "$copy/build/tests"

if [ "$(id -u)" = 0 ] &&
    ! ./wavelark_tests --gtest_filter=TestIsolation.KeepsWhatTheTestsNeedInSight | grep -q '^\[  PASSED  \] 1 test\.'; then
    echo "test-from-tmp: the copy under $copy did not run in its private namespace" >&2
    exit 1
fi
# One test program for each case, as many side by side as there are cores: most of these cases
# wait on the program they start. A failing case prints its output.
cases=$(./wavelark_tests --gtest_filter="$filter" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
echo "test-from-tmp: $(wc -l <<<"$cases") cases from $copy" >&2
# shellcheck disable=SC2016  # expanded by the shell that xargs starts
if ! xargs -P "${TEST_JOBS:-$(nproc)}" -I '{}' sh -c \
    'out=$(./wavelark_tests --gtest_filter="$1" 2>&1) || { printf "%s\n" "$out"; exit 1; }' sh '{}' <<<"$cases"; then
    echo "test-from-tmp: the copy under $copy failed" >&2
    exit 1
fi
echo "test-from-tmp: passed" >&2
