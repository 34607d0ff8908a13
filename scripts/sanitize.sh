#!/usr/bin/env bash
# Builds the whole test suite under a sanitizer and runs it there.
#   asan: AddressSanitizer with UndefinedBehaviorSanitizer, in build-asan
#   tsan: ThreadSanitizer, in build-tsan
#   all:  both, one after the other (the default)
# BUILD_JOBS limits the compiler processes (default: all cores); TEST_JOBS the tests run side by side
# (default: two per core). WAVELARK_WERROR=1 makes warnings fail the build.
# Extra arguments after the mode go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh test

mode="${1:-all}"
[ $# -gt 0 ] && shift
build_jobs="${BUILD_JOBS:-$(nproc)}"
test_jobs="${TEST_JOBS:-$(( 2 * $(nproc) ))}"  # most tests wait on children, servers and the clock
source scripts/configure.sh

# Tests that cannot run under a sanitizer, as ctest regular expressions (empty: none).
#   asan: none.
#   tsan: the suites that draw, lay out text or parse JSON on the test's one thread (FrameKey,
#   Text, Screens, the golden screens, the partial-drawing runs of FrameSkip, JsonBudget): what
#   they check happens on that one thread, so ThreadSanitizer has nothing to observe in it, and
#   they are a large part of its run (FrameKey alone takes two minutes under it on two cores,
#   FrameSkip's scripted runs four minutes on eight).
asan_exclude=""
tsan_exclude="^(FrameKey|Text|Screens|AllScreens/GoldenScreens|BothScreens/FrameSkip|JsonBudget)\."
# Tests that run with AddressSanitizer but without its leak check: they open SDL's X11 window,
# whose video driver libraries SDL loads at run time and unloads at exit; what those libraries
# keep for the life of the process is then reported from an unknown module and cannot be told
# apart from our own leaks by a suppression.
asan_no_leak_check="^(Binary\.OpensTheEmulatorWindowUnderXvfb|Framebuffer\.ForcedSimulatorSkipsTheDevice|Framebuffer\.FailedMappingClosesTheDeviceAndKeepsItsSize|Framebuffer\.ZeroMemoryLengthIsAFailedMapping)$"

run_suite() {
    local name="$1" option="$2" exclude="$3" no_leak_check="$4"
    shift 4
    local dir="build-$name"
    echo "sanitize: building $dir ($option)" >&2
    configure_build "$name" >/dev/null
    cmake --build "$dir" -j "$build_jobs"
    echo "sanitize: running the suite in $dir" >&2
    # The cases named here run as ctest tests of their own (the others in groups per suite), so
    # that -E and -R below reach them by name.
    local alone="$exclude"
    [ -n "$no_leak_check" ] && alone="${alone:+$alone|}$no_leak_check"
    export WAVELARK_TESTS_ALONE="$alone"
    local args=(--output-on-failure -j "$test_jobs")
    if [ -n "$no_leak_check" ]; then
        local status=0 exclude_all="$no_leak_check"
        [ -n "$exclude" ] && exclude_all="$exclude_all|$exclude"
        (cd "$dir" && ctest "${args[@]}" -E "$exclude_all" "$@") || status=$?
        (cd "$dir" && ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest "${args[@]}" -R "$no_leak_check" "$@") || status=$?
        return "$status"
    fi
    [ -n "$exclude" ] && args+=(-E "$exclude")
    (cd "$dir" && ctest "${args[@]}" "$@")
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/sanitizers/tsan.supp}"
# Death tests fork a process that already runs threads; re-executing the test binary for them
# keeps the sanitizers' own threads out of the child.
export GTEST_DEATH_TEST_STYLE="${GTEST_DEATH_TEST_STYLE:-threadsafe}"

case "$mode" in
    asan) run_suite asan WAVELARK_SANITIZE "$asan_exclude" "$asan_no_leak_check" "$@" ;;
    tsan) run_suite tsan WAVELARK_TSAN "$tsan_exclude" "" "$@" ;;
    all)
        run_suite asan WAVELARK_SANITIZE "$asan_exclude" "$asan_no_leak_check" "$@"
        run_suite tsan WAVELARK_TSAN "$tsan_exclude" "" "$@"
        ;;
    *)
        echo "usage: $0 [asan|tsan|all] [ctest arguments...]" >&2
        exit 2
        ;;
esac
