#!/usr/bin/env bash
# Peak resident memory of the program against hostile stored files and hostile answers, one case
# per process, with how each run ended.
#
#   scripts/measure-memory-peaks.sh [build-folder]     (default: build)
#
# The folder needs the bench program: configure it with -DWAVELARK_BENCH=ON.
#
# Stored files run the real binary (a 180-frame screenshot run) in a scratch working folder, with
# every request sent to a closed port.
# Answers run the hostile cases of the bench program (bench/hostile_memory_bench.cpp) against a
# server on 127.0.0.1. Needs root for the private mounts (unshare), GNU time, and about 20 s.
set -euo pipefail

source "$(dirname "$0")/private-namespace.sh"

build=${1:-build}
binary=$(realpath "$build/wavelark")
bench=$(realpath "$build/bench/wavelark_bench")
limit=${WAVELARK_CASE_SECONDS:-30}
[ -x "$binary" ] || { echo "no program at $binary" >&2; exit 1; }
[ -x "$bench" ] || { echo "no bench program at $bench" >&2; exit 1; }

scratch=$(mktemp -d /tmp/wavelark-peaks-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

printf '%-34s %10s  %s\n' "case" "peak MiB" "ending"

# Runs "$@" in a mount namespace of its own with a fresh /mnt (which still shows the program, the
# bench program and the working folder), under a time limit; prints the peak and how it ended. The
# first argument is the case name.
run_case() {
    local name=$1
    shift
    local times="$scratch/time.txt" out="$scratch/out.txt"
    set +e
    unshare --mount --propagation private -- bash -c '
        fresh_tmpfs /mnt 512m "$1" "$2" "$PWD" && shift 2 && exec "$@"' bash "$binary" "$bench" \
        /usr/bin/time -o "$times" -f '%M %x' timeout -k 5 "$limit" "$@" >"$out" 2>&1
    set -e
    local kib status ending
    read -r kib status < <(grep -E '^[0-9]+ -?[0-9]+$' "$times" | tail -n 1 || echo "0 -1")
    # timeout ends a case that outlives the limit with status 124, and passes a signal on as 128+N.
    case $status in
        124) ending="hung: ended after ${limit} s" ;;
        13[0-9] | 14[0-9]) ending="ended by signal $((status - 128))" ;;
        *) ending="status $status" ;;
    esac
    local detail
    detail=$(grep -E 'bad_alloc|^BM_Hostile' "$out" | tail -n 1 | tr -s ' ' || true)
    printf '%-34s %10s  %s%s\n' "$name" "$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')" "$ending" \
        "${detail:+  [$detail]}"
}

# One binary run in a fresh working folder prepared by the function named in $2.
binary_case() {
    local name=$1 prepare=$2
    shift 2
    local dir="$scratch/$name"
    mkdir -p "$dir/cache"
    (cd "$dir" && "$prepare")
    run_case "$name" bash -c '
        cd "$0" && mkdir -p /mnt/SDCARD/Apps/wavelark/cache/lyrics
        if [ -e lyrics.lrc ] || [ -L lyrics.lrc ]; then
            mv lyrics.lrc /mnt/SDCARD/Apps/wavelark/cache/lyrics/Nobody_Hostile_Song.lrc
        fi
        exec env -u DISPLAY SDL_VIDEODRIVER=dummy PATH=/usr/bin:/bin \
            HTTPS_PROXY=http://127.0.0.1:1 HTTP_PROXY=http://127.0.0.1:1 https_proxy=http://127.0.0.1:1 \
            http_proxy=http://127.0.0.1:1 ALL_PROXY=http://127.0.0.1:1 NO_PROXY= no_proxy= \
            "$1" --screenshot shot.png "${@:2}" </dev/null' "$dir" "$binary" "$@"
}

one_track_chart() {
    printf '{"vietnam":[["1",1,"Hostile Song","Nobody","Album","",null,"vn"]],"global":[],"last_updated":null}' \
        >cache/trending_cache.json
}
nested_text() { python3 -c 'import sys; n=int(sys.argv[1]); sys.stdout.write("["*(n//2) + "]"*(n//2))' "$1"; }

chart_fifo() { mkfifo cache/trending_cache.json; }
chart_fifo_link() { mkfifo cache/fifo && ln -s fifo cache/trending_cache.json; }
chart_zero_link() { ln -s /dev/zero cache/trending_cache.json; }
chart_oversized() { head -c 100M /dev/zero | tr '\0' 'x' >cache/trending_cache.json; }
chart_nested() { nested_text 10000000 >cache/trending_cache.json; }
lyrics_fifo() { one_track_chart && mkfifo lyrics.lrc; }
lyrics_zero_link() { one_track_chart && ln -s /dev/zero lyrics.lrc; }
lyrics_oversized() { one_track_chart && head -c 100M /dev/zero | tr '\0' '1' >lyrics.lrc; }

binary_case chart-cache-fifo chart_fifo
binary_case chart-cache-link-to-fifo chart_fifo_link
binary_case chart-cache-link-to-dev-zero chart_zero_link
binary_case chart-cache-100MB-not-json chart_oversized
binary_case chart-cache-10MB-nested chart_nested
binary_case lyrics-cache-fifo lyrics_fifo --lyrics
binary_case lyrics-cache-link-to-dev-zero lyrics_zero_link --lyrics
binary_case lyrics-cache-100MB lyrics_oversized --lyrics

bench_case() {
    run_case "$1" "$bench" --benchmark_filter="^$2/" --benchmark_counters_tabular=false
}
bench_case feed-8MiB-nested BM_HostileFeedNested
bench_case feed-8MiB-empty-objects BM_HostileFeedEmptyObjects
bench_case innertube-32MiB-nested BM_HostileInnertubeNested
bench_case innertube-8MiB-empty-objects BM_HostileInnertubeEmptyObjects
bench_case cover-page-8x-8000x8000-png BM_HostileCoverPage
# Its own peak includes making the picture: pages_peak_rss_MiB and settled_rss_MiB are what count.
bench_case covers-24x-3000x3000-progressive BM_HostileCoverPagesProgressiveJpeg
# The install folder is a 256 MiB memory file system: the bomb unpacks to 1 GiB.
bomb_case() {
    run_case "$1" sh -c 'mkdir -p /mnt/install && mount -t tmpfs -o size=256m tmpfs /mnt/install &&
        WAVELARK_BENCH_INSTALL_DIR=/mnt/install exec "$0" --benchmark_filter="^$1/"' "$bench" "$2"
}
bomb_case update-1GiB-zip-bomb BM_HostileUpdateBomb
bomb_case update-bomb-recording-1MiB BM_HostileUpdateBombLying
