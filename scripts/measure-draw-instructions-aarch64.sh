#!/usr/bin/env bash
# Instructions per frame of each screen at 1280 x 720 on aarch64, where the portable vector code
# draws: the drawing code is cross-compiled with the project's flags and run under qemu, whose log
# lists the instructions of every translated block and every block executed; their product summed
# is the instructions executed. Two runs per screen differ only in the number of frames, so the
# start-up cancels out: 1 and 3 frames drawn whole, or 0 and 125 frames of play (two seconds, the
# same frames as the x86-64 benchmark's `playing_*`).
# Usage: scripts/measure-draw-instructions-aarch64.sh [source folder, default this checkout]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap-cross.sh
src=$(realpath "${1:-.}")
driver=$(realpath bench/aarch64/draw_frames.cpp)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The drawing, and the platform parts it links against that need no third-party library.
sources=("$src"/src/graphics/*.cpp "$src"/src/ui/*.cpp "$src"/src/audio/*.cpp "$src"/src/framebuffer/framebuffer.cpp
         "$src"/src/framebuffer/linux_fb_device.cpp "$src"/src/platform/os/*.cpp "$src"/src/platform/os/embedded_blobs.S)
for f in formats/json formats/text formats/text_case formats/utc_time window/no_window net/url_host; do
    sources+=("$src/src/platform/$f.cpp")
done
printf '%s\n' "${sources[@]}" "$driver" | xargs -P 4 -I{} sh -c '
    aarch64-linux-gnu-g++ -std=c++23 -O2 -DNDEBUG -ffp-contract=off \
        -I"$1/src" -I"$1/tests" -DFONT_FILE="\"/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf\"" \
        -DCA_FILE="\"/etc/ssl/certs/ca-certificates.crt\"" -c "{}" -o "$2/$(echo "{}" | md5sum | cut -c1-12).o"' _ "$src" "$out"
aarch64-linux-gnu-g++ -static "$out"/*.o -lutf8proc -o "$out/draw_frames"

count() {  # instructions executed by one run: each executed block times the instructions in it
    qemu-aarch64-static -d in_asm,exec,nochain -D /dev/stdout "$out/draw_frames" "$1" "$2" | awk '
        function key(address) { sub(/^0x/, "", address); sub(/:$/, "", address); sub(/^0+/, "", address); return address }
        /^IN:/ { block = ""; next }
        /^0x[0-9a-f]+:/ { if (block == "") { block = key($1); size[block] = 0 } size[block]++; next }
        /^Trace/ { split($0, fields, "/"); n += size[key(fields[2])] }
        END { print n }'
}
for screen in browser_8_covers keyboard_overlay update_page vinyl_view lyrics_view_30_lines; do
    few=$(count "$screen" 1)
    many=$(count "$screen" 3)
    printf '%-22s %12d instructions per frame\n' "$screen" $(( (many - few) / 2 ))
done
for screen in playing_browser playing_keyboard playing_update_page playing_vinyl_view playing_lyrics_view; do
    none=$(count "$screen" 0)
    all=$(count "$screen" 125)
    printf '%-22s %12d instructions per frame\n' "$screen" $(( (all - none) / 125 ))
done
