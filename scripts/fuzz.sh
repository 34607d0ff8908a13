#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz and runs each one for a bounded time,
# starting from its seed corpus in fuzz/corpus/<target>/ (new inputs go to build-fuzz/corpus).
#   FUZZ_SECONDS   time per target (default 20)
#   FUZZ_TARGETS   space-separated target names to run (default: all)
#   BUILD_JOBS     compiler processes (default: all cores)
# A crash stops the run with the failing input saved in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-20}"
build_jobs="${BUILD_JOBS:-$(nproc)}"
cxx="${FUZZ_CXX:-clang++-16}"
cc="${FUZZ_CC:-clang-16}"
flags="-O1 -g1"

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DWAVELARK_FUZZ=ON -DWAVELARK_TESTS=OFF -DWAVELARK_BENCH=OFF -DWAVELARK_WINDOW=OFF >/dev/null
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
passed=0
for name in $targets; do
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    echo "fuzz: $name for ${seconds}s" >&2
    # -rss_limit_mb leaves room for the largest image the decoder accepts (512 MiB) under ASan.
    build-fuzz/fuzz/wavelark_fuzz_"$name" "$corpus" "fuzz/corpus/$name" \
        -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=3072 \
        -artifact_prefix="build-fuzz/artifacts/$name-" -print_final_stats=1 2>"build-fuzz/$name.log" || {
        tail -n 60 "build-fuzz/$name.log" >&2
        echo "fuzz: $name failed; the input is in build-fuzz/artifacts/" >&2
        exit 1
    }
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "build-fuzz/$name.log" | tr '\n' ' ' >&2
    echo >&2
    passed=$((passed + 1))
done
echo "fuzz: $passed passed, 0 failed"
