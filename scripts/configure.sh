# Sourced by every script that builds: the one place that says how each kind of build is
# configured, and in which folder.
#   configure_build KIND [EXTRA CMAKE ARGUMENTS...]   configures the kind's folder, prints its path
#   build_dir KIND                                    prints the kind's folder
# Kinds:
#   test      build/         the program, the test suite and the benchmarks (compiled, not run)
#   run       build-run/     the program alone
#   bench     build-bench/   the program and the benchmarks, for the measuring scripts
#   asan      build-asan/    the test suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan      build-tsan/    the test suite under ThreadSanitizer
#   fuzz      build-fuzz/    the libFuzzer targets, with clang
#   aarch64   build-static/aarch64/   the static device executables (WAVELARK_TESTS=ON|OFF
#   armhf     build-static/armhf/     as an extra argument chooses the suite under qemu)
# The environment:
#   WAVELARK_WERROR=1  warnings fail the build (CI)
#   DEBUG_INFO         debug information of the optimised kinds (default -g; -g1 keeps line tables
#                      only and compiles faster)
# Run from the top of the checkout.

build_dir() {
    case "$1" in
        test) echo build ;;
        aarch64|armhf) echo "build-static/$1" ;;
        run|bench|asan|tsan|fuzz) echo "build-$1" ;;
        *) echo "configure: no build kind '$1'" >&2; return 2 ;;
    esac
}

configure_build() {
    local kind=$1
    shift
    local dir
    dir=$(build_dir "$kind") || return
    local werror=OFF
    [ "${WAVELARK_WERROR:-0}" = 1 ] && werror=ON
    # Optimised with debug information as chosen; the sanitizer and fuzz builds at a moderate
    # level with line tables, several times quicker to compile, and their reports still name
    # files and lines.
    local flags="-O2 ${DEBUG_INFO:--g} -DNDEBUG"
    local options=()
    case "$kind" in
        test) options=(-DWAVELARK_BENCH=ON) ;;
        run) options=(-DWAVELARK_TESTS=OFF -DWAVELARK_BENCH=OFF -DWAVELARK_HEADER_CHECKS=OFF) ;;
        bench) options=(-DWAVELARK_TESTS=OFF -DWAVELARK_BENCH=ON -DWAVELARK_HEADER_CHECKS=OFF) ;;
        asan|tsan)
            flags="-O1 -g1"
            local sanitizer=WAVELARK_SANITIZE
            [ "$kind" = tsan ] && sanitizer=WAVELARK_TSAN
            options=(-D"$sanitizer"=ON -DWAVELARK_BENCH=OFF -DWAVELARK_HEADER_CHECKS=OFF) ;;
        fuzz)
            flags="-O1 -g1"
            options=(-DCMAKE_C_COMPILER="${FUZZ_CC:-clang-16}" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++-16}"
                     -DWAVELARK_FUZZ=ON -DWAVELARK_TESTS=OFF -DWAVELARK_BENCH=OFF -DWAVELARK_WINDOW=OFF) ;;
        aarch64|armhf)
            options=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-$kind.cmake" -DWAVELARK_STATIC=ON
                     -DWAVELARK_WINDOW=OFF -DWAVELARK_BENCH=OFF -DWAVELARK_HEADER_CHECKS=OFF) ;;
    esac
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAVELARK_WERROR="$werror" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
        "${options[@]}" "$@" >/dev/null || return
    echo "$dir"
}
