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
# Headless. The player's own line says which picture this run saved, if any: the default path, a
# path given with --screenshot (a later one wins), or none (--help, a save that failed). A picture
# left by an earlier run is never passed off as this one's.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
{ ./build-run/wavelark --screenshot "$PWD/build-run/wavelark-screenshot.png" "$@" </dev/null 2>&1 1>&3 3>&- |
    tee "$log" >&2; } 3>&1 || status=$?
saved=$(sed -n 's/^\[Native\] Screenshot saved successfully: //p' "$log" | tail -n 1)
if [ -n "$saved" ]; then
  case "$saved" in /*) ;; *) saved="$PWD/$saved" ;; esac
  echo "Screenshot: $saved"
fi
exit "$status"
