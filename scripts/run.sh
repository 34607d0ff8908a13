#!/usr/bin/env bash
# Sets everything up, builds and runs the player: in the emulator window where a display exists,
# otherwise headless, saving a screenshot of the 180th frame and printing its path. Builds the
# player alone, in build-run/, so it needs none of the test suite's packages.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh run
echo "run: building the player in build-run/" >&2
source scripts/configure.sh
configure_build run >/dev/null
cmake --build build-run --target wavelark
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build-run/wavelark "$@"
fi
shot="$PWD/build-run/wavelark-screenshot.png"
./build-run/wavelark --screenshot "$shot" "$@" </dev/null
echo "Screenshot: $shot"
