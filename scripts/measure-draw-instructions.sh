#!/usr/bin/env bash
# Instructions per frame of each screen at 1280 x 720: runs the screen benchmark under callgrind,
# counting only inside its measured frames, and divides by the number of those frames.
# Usage: scripts/measure-draw-instructions.sh [screen ...]   (default: every screen below)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh
bash scripts/bootstrap.sh measure
configure_build bench >/dev/null
cmake --build build-bench --target wavelark_bench >/dev/null
bench=./build-bench/bench/wavelark_bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# `playing_*`: one frame while music plays, drawn only where something moves.
screens=(browser_8_covers keyboard_overlay update_page vinyl_view lyrics_view_30_lines
         lyrics_view_long_line lyrics_view_long_line_begun lyrics_view_long_line_first_frame
         lyrics_view_opened_on_long_line
         playing_browser playing_keyboard playing_update_page playing_vinyl_view playing_lyrics_view)
[ $# -gt 0 ] && screens=("$@")
for screen in "${screens[@]}"; do
    file="$out/$screen.out"
    valgrind --tool=callgrind --callgrind-out-file="$file" --collect-atstart=no \
        --toggle-collect='wavelark::*measured_frame*' \
        "$bench" --benchmark_filter="^${screen}(/.*)?\$" --benchmark_min_time=0.3 >/dev/null 2>&1
    total=$(callgrind_annotate "$file" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
    # Sum the call counts on every arc into measured_frame.
    frames=$(awk '
        /^c?fn=\([0-9]+\) .*measured_frame/ { match($0, /\([0-9]+\)/); id = substr($0, RSTART, RLENGTH) }
        /^cfn=/ { current = $0; into = (id != "" && index(current, "cfn=" id) == 1) }
        /^calls=/ && into { split($1, a, "="); n += a[2]; into = 0 }
        END { print n + 0 }' "$file")
    [[ "$frames" -gt 0 ]] || { echo "$screen: no measured frame"; continue; }
    printf '%-34s %6s frames  %12d instructions per frame\n' "$screen" "$frames" "$(( total / frames ))"
done
