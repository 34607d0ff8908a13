#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz and runs each one for a bounded time,
# starting from its seed corpus in fuzz/corpus/<target>/ (new inputs go to build-fuzz/corpus).
#   FUZZ_SECONDS   time per target (default 20)
#   FUZZ_TARGETS   space-separated target names to run (default: all)
#   BUILD_JOBS     compiler processes (default: all cores)
#   FUZZ_JOBS      fuzzers run side by side (default: one per core)
#   WAVELARK_WERROR=1  warnings fail the build
# A crash fails the run, with the failing input saved in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-20}"
build_jobs="${BUILD_JOBS:-$(nproc)}"
bash scripts/bootstrap.sh fuzz

source scripts/configure.sh
configure_build fuzz >/dev/null
cmake --build build-fuzz -j "$build_jobs"

targets="${FUZZ_TARGETS:-}"
if [ -z "$targets" ]; then
    for source in fuzz/*_fuzz.cpp; do
        name="$(basename "$source" _fuzz.cpp)"
        targets+="$name "
    done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p build-fuzz/artifacts

# One fuzzer from its seed corpus; prints its figures, or its last lines and the failing input.
fuzz_one() {
    local name=$1 corpus="build-fuzz/corpus/$1"
    mkdir -p "$corpus"
    # -rss_limit_mb leaves room for the largest image the decoder accepts under ASan.
    if build-fuzz/fuzz/wavelark_fuzz_"$name" "$corpus" "fuzz/corpus/$name" \
        -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=3072 \
        -artifact_prefix="build-fuzz/artifacts/$name-" -print_final_stats=1 2>"build-fuzz/$name.log"; then
        echo "fuzz: $name: $(grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "build-fuzz/$name.log" | tr '\n' ' ')" >&2
    else
        tail -n 60 "build-fuzz/$name.log" >&2
        echo "fuzz: $name failed; the input is in build-fuzz/artifacts/" >&2
        return 1
    fi
}

# Each fuzzer is one process on one core: as many run side by side as there are cores.
jobs="${FUZZ_JOBS:-$(nproc)}"
passed=0 failed=0 running=0
for name in $targets; do
    echo "fuzz: $name for ${seconds}s" >&2
    fuzz_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        if wait -n; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    if wait -n; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
    running=$((running - 1))
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
