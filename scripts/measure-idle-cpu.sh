#!/usr/bin/env bash
# What a screen at rest costs: runs the real binary headless (the window forced, no display) with
# no network, lets it settle on a screen where nothing moves, and prints its CPU share over the
# next seconds from /proc, as a percentage of one core. Cases: the browser with nothing playing, the
# now-playing vinyl view paused (a stand-in player program that only waits, paused by the
# terminal's pause key), and the vinyl view while that stand-in plays: the record turns, the
# visualizer moves and the clock runs.
# Usage: scripts/measure-idle-cpu.sh [binary] [seconds per case]   (as root; runs in a private
# PID, mount and network namespace)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/wavelark}")
seconds=${2:-20}
source scripts/private-namespace.sh
# No network at all: every request fails at once, and nothing leaves the machine.
if [ -z "${WAVELARK_NO_NETWORK:-}" ]; then
    exec env WAVELARK_NO_NETWORK=1 unshare --net -- bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ticks=$(getconf CLK_TCK)

# The desktop player the program looks for: answers its probe, then waits without a sound.
mkdir -p "$work/bin"
cat >"$work/bin/ffplay" <<'EOF'
#!/bin/sh
[ "$1" = "-version" ] && exit 0
exec sleep 100000
EOF
chmod +x "$work/bin/ffplay"

# CPU ticks (user and system) of a process: fields 14 and 15, counted after the command name.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }

# Runs the binary with the given options in a folder of its own; once its standard error shows
# `ready` (a pattern; empty for none), feeds `keys` to its terminal input, waits 2 s and prints its
# CPU share over the following $seconds.
run_case() {
    local name=$1 ready=$2 keys=$3 folder pid before after
    shift 3
    folder="$work/$name"
    mkdir -p "$folder"
    mkfifo "$folder/keys"
    (cd "$folder" && exec env -u DISPLAY -u WAYLAND_DISPLAY TRIMUI_SIMULATOR=1 PATH="$work/bin:/usr/bin:/bin" \
        "$binary" "$@" <"$folder/keys" >/dev/null 2>"$folder/stderr.log") &
    pid=$!
    exec 9>"$folder/keys"  # held open: the terminal input stays alive
    for _ in $(seq 200); do
        [ -z "$ready" ] && break
        grep -q -- "$ready" "$folder/stderr.log" 2>/dev/null && break
        sleep 0.05
    done
    [ -n "$keys" ] && printf '%s' "$keys" >&9
    sleep 2
    before=$(cpu_ticks "$pid")
    sleep "$seconds"
    after=$(cpu_ticks "$pid")
    # The stand-in player, when one runs, must be held (state T) for the paused case to count.
    local player_state
    player_state=$(ps -o stat= --ppid "$pid" 2>/dev/null | head -c 1 || true)
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    exec 9>&-
    awk -v n="$name" -v t=$((after - before)) -v hz="$ticks" -v s="$seconds" \
        'BEGIN { printf "%-28s %5.2f %% of one core\n", n, 100 * t / hz / s }'
    [ -n "$player_state" ] && echo "    (player program state: $player_state)"
    return 0
}

run_case "browser, nothing playing" "" ""
# --player starts the first chart entry; without a network its preview plays (the stand-in
# player), and the space key pauses it.
run_case "vinyl view, paused" "\[AudioPlayer\] Playing '" " " --player
grep -q "Playing '" "$work/vinyl view, paused/stderr.log" || echo "warning: the paused case never played" >&2
run_case "vinyl view, playing" "\[AudioPlayer\] Playing '" "" --player
grep -q "Playing '" "$work/vinyl view, playing/stderr.log" || echo "warning: the playing case never played" >&2
