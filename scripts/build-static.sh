#!/usr/bin/env bash
# Builds the device executables: one fully static `wavelark` for aarch64 and/or armv7 hard-float.
# For each target: configure and build, run the test suite under qemu-user (CTest's cross-compiling
# emulator), check that the executable links nothing at run time, run `--version` and a headless
# `--screenshot` under qemu, and print the stripped size.
#
#   scripts/build-static.sh [aarch64|armhf|all]     (default: all)
#
# QEMU_SUITE names the targets whose test suite is built and run under qemu (default: every target
# built; CI runs it for aarch64 alone, the two targets share every line of code). JOBS (default: all
# cores) limits parallel compile jobs; BUILD_TYPE defaults to RelWithDebInfo, whose debug
# information DEBUG_INFO sets (default -g; -g1 keeps line tables only and compiles faster); WAVELARK_WERROR=1
# makes warnings fail the build. Results land in build-static/<target>/: `wavelark` with debug
# information, the stripped `wavelark-<target>`.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

what=${1:-all}
case "$what" in
  aarch64|armhf) targets=("$what") ;;
  all) targets=(aarch64 armhf) ;;
  *) echo "usage: $0 [aarch64|armhf|all]" >&2; exit 2 ;;
esac
jobs=${JOBS:-$(nproc)}
build_type=${BUILD_TYPE:-RelWithDebInfo}
qemu_suite=" ${QEMU_SUITE:-${targets[*]}} "
source scripts/configure.sh

# Tests that cannot run under qemu-user, as "ctest name regex|reason". Keep each reason specific.
# qemu-user turns posix_spawn's vfork into a plain fork, so a program that cannot be started looks
# started (its child exits with 127) instead of failing the spawn, and such a forked child of the
# running program can stay stuck inside qemu.
spawn_failure="qemu-user reports a missing program as started (posix_spawn runs as fork)"
qemu_excluded=(
  "^Binary\.OpensTheEmulatorWindowUnderXvfb\$|device builds have no window library"
  "^AudioDeviceCommands\.RunQuietlyReportsOnlyWhetherTheToolStarted\$|$spawn_failure"
  "^RunQuietly\.AToolThatEndsIsNotLogged\$|$spawn_failure"
  "^UpdaterInstallTest\.UntrustedCertificateAndMissingCurl\$|$spawn_failure"
  "^InputEndToEnd\.CtrlCByteEndsTheRunOnceTheGuardHasPassed\$|the forked child of a tool run at exit stays stuck under qemu-user while standard input is kept open"
  "^DesktopPlayerEndToEnd\.[A-Za-z]+\$|the emulated program's jobs start real curl children side by side, and a child forked under qemu-user now and then stays stuck in qemu's fork emulation, so the first track never starts; the desktop path is covered by the native and sanitizer suites"
  "^InputChannel\.(EachStartKeepsItsOwnChannel|GamepadThreadWithoutDevicesFallsBack|TerminalThreadReadsStandardInput|WindowKeysAndCloseArriveAsActions)\$|threadsafe death tests start the ARM test program again, which the host kernel cannot run"
)

bash scripts/bootstrap-cross.sh

fail() { echo "build-static: $*" >&2; exit 1; }

png_size() {  # prints "WIDTHxHEIGHT" of a PNG file, from its IHDR chunk
  local hex
  hex=$(od -An -tx1 -j12 -N12 "$1" | tr -d ' \n')
  [ "${hex:0:8}" = "49484452" ] || return 1
  echo "$((16#${hex:8:8}))x$((16#${hex:16:8}))"
}

build_target() {
  local target=$1 triplet qemu machine
  case "$target" in
    aarch64) triplet=aarch64-linux-gnu; qemu=qemu-aarch64-static; machine=AArch64 ;;
    armhf) triplet=arm-linux-gnueabihf; qemu=qemu-arm-static; machine=ARM ;;
  esac
  local dir=$root/build-static/$target
  local started=$SECONDS
  local suite=OFF
  [[ "$qemu_suite" == *" $target "* ]] && suite=ON
  echo "== $target: configure and build ($build_type, -j$jobs, test suite: $suite)"
  (cd "$root" && configure_build "$target" -DCMAKE_BUILD_TYPE="$build_type" -DWAVELARK_TESTS="$suite") >/dev/null
  cmake --build "$dir" -j "$jobs"
  local built=$SECONDS

  if [ "$suite" = ON ]; then
    run_suite "$target" "$dir" "$qemu"
  fi
  check_and_smoke "$target" "$dir" "$triplet" "$qemu" "$machine"
  "$triplet-strip" -o "$dir/wavelark-$target" "$dir/wavelark"
  echo "   stripped: $dir/wavelark-$target $(stat -c %s "$dir/wavelark-$target") bytes" \
       "(build $((built - started)) s, total $((SECONDS - started)) s)"
}

run_suite() {
  local target=$1 dir=$2 qemu=$3
  echo "== $target: tests under $qemu"
  local exclude="" entry
  for entry in "${qemu_excluded[@]}"; do
    echo "   skipped under qemu: ${entry%|*} (${entry##*|})"
    exclude+="${exclude:+|}${entry%|*}"
  done
  # A child forked under qemu-user now and then stays stuck inside qemu's fork emulation (see
  # above): such a test runs into its time limit and gets one more try, and inside the tests a run
  # of openssl or of the program that never ends is made once more (tests/support/stuck_child.hpp).
  # A test that fails is never tried again, and natively every test runs once.
  # The excluded cases run as ctest tests of their own (the others in groups per suite), so that
  # -E reaches them by name.
  (cd "$dir" && WAVELARK_TESTS_ALONE="$exclude" ctest --output-on-failure -j "$jobs" --repeat after-timeout:2 ${exclude:+-E "$exclude"})
}

check_and_smoke() {
  local target=$1 dir=$2 triplet=$3 qemu=$4 machine=$5
  echo "== $target: checks"
  local exe=$dir/wavelark
  readelf -h "$exe" | grep -q "Machine:.*$machine" || fail "$target: $exe is not an $machine executable"
  readelf -d "$exe" | grep -q "There is no dynamic section" || fail "$target: $exe has a dynamic section"
  if readelf -l "$exe" | grep -q "INTERP"; then fail "$target: $exe asks for a program interpreter"; fi
  if [ "$target" = armhf ]; then
    readelf -A "$exe" | grep -q "Tag_ABI_VFP_args: VFP registers" || fail "$target: not hard-float"
  fi
  echo "   static: no dynamic section, no interpreter"

  # The smoke runs keep off the network: every request goes to a proxy that refuses at once.
  local run=(env -u DISPLAY -u WAYLAND_DISPLAY -u TRIMUI_DEVICE -u TRIMUI_SIMULATOR -u TRIMUI_SCALE
             http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9
             HTTP_PROXY=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 no_proxy= NO_PROXY=
             "/usr/bin/$qemu" -L "/usr/$triplet" "$exe")
  local version
  version=$("${run[@]}" --version </dev/null 2>"$dir/version-stderr.txt") \
    || { cat "$dir/version-stderr.txt" >&2; fail "$target: --version failed"; }
  [ -n "$version" ] || fail "$target: --version printed nothing"
  echo "   --version: $version"

  local work=$dir/smoke
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && timeout 300 "${run[@]}" --screenshot "$work/screenshot.png" </dev/null \
     >"$work/stdout.txt" 2>"$work/stderr.txt") \
    || { tail -n 20 "$work/stderr.txt" >&2; fail "$target: --screenshot run failed"; }
  [ -s "$work/screenshot.png" ] || fail "$target: no screenshot written"
  local size
  size=$(png_size "$work/screenshot.png") || fail "$target: screenshot is no PNG"
  [ "$size" = "1280x720" ] || fail "$target: screenshot is $size, not 1280x720"
  echo "   --screenshot: $work/screenshot.png ($size)"
}

for t in "${targets[@]}"; do
  build_target "$t"
done

echo "== stripped sizes"
for t in "${targets[@]}"; do
  printf '   %-8s %10d bytes  %s\n' "$t" "$(stat -c %s "$root/build-static/$t/wavelark-$t")" \
         "build-static/$t/wavelark-$t"
done
