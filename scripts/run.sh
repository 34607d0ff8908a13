#!/usr/bin/env bash
# Sets everything up, builds and runs the player: in the emulator window where a display exists,
# otherwise headless, saving a screenshot of the 180th frame and printing its path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target wavelark
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/wavelark "$@"
fi
shot="$PWD/build/wavelark-screenshot.png"
./build/wavelark --screenshot "$shot" "$@" </dev/null
echo "Screenshot: $shot"
