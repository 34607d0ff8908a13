#!/usr/bin/env bash
# What covers that never load cost an idle player: runs the real binary headless for a while with a
# chart cache whose visible cover URLs fail, then prints the requests per minute seen by a local
# server, the process's CPU use from /proc, and (with strace installed) its connect, clone and file
# probe calls per second. Everything it starts listens or connects on 127.0.0.1 only.
# Usage: scripts/measure-cover-requests.sh [binary] [seconds per case]
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/wavelark}")
seconds=${2:-10}
work=$(mktemp -d)
server_pid=""
cleanup() {
    if [[ -n "$server_pid" ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A server that answers every GET with a 404 page and logs one line per request.
python3 -u - "$work/port" 2>"$work/requests.log" <<'EOF' &
import http.server, os, sys
class NotFound(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        body = b"<html><body>Not Found</body></html>"
        self.send_response(404)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), NotFound)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
server.serve_forever()
EOF
server_pid=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
port=$(cat "$work/port")

# Ports on 127.0.0.1 that nothing listens on: connections are refused at once.
closed_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Chart cache entries: one per cover URL given ("none" for an entry without cover), all on the
# first, visible page.
write_chart_cache() {
    local folder=$1 entries="" rank=0 url
    shift
    for url in "$@"; do
        [[ "$url" == none ]] && url=""
        rank=$((rank + 1))
        entries+="${entries:+,}[\"$rank\",$rank,\"Title $rank\",\"Artist\",\"Album\",\"$url\",null,\"vn\"]"
    done
    mkdir -p "$folder/cache"
    printf '{"vietnam":[%s],"global":[],"last_updated":null}\n' "$entries" >"$folder/cache/trending_cache.json"
}

ticks=$(getconf CLK_TCK)

# Runs the binary for $seconds in its own folder; prints "requests cpu%" for that run.
run_case() {
    local folder=$1 before after pid cpu_ticks
    before=$(wc -l <"$work/requests.log")
    (cd "$folder" && exec env -u DISPLAY -u WAYLAND_DISPLAY PATH=/nonexistent SDL_VIDEODRIVER=dummy \
        "$binary" </dev/null >/dev/null 2>"$folder/stderr.log") &
    pid=$!
    sleep "$seconds"
    # utime and stime: fields 14 and 15, counted after the command name in parentheses.
    cpu_ticks=$(sed 's/^.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    after=$(wc -l <"$work/requests.log")
    echo "$((after - before)) $(awk -v t="$cpu_ticks" -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }')"
}

# connect, clone and file-probe system calls per second of one more run, under strace.
count_calls() {
    local folder=$1 pid child
    (cd "$folder" && exec env -u DISPLAY -u WAYLAND_DISPLAY PATH=/nonexistent SDL_VIDEODRIVER=dummy \
        "$strace" -f -c -o "$folder/strace.txt" -e trace=connect,clone,clone3,openat,statx,newfstatat \
        "$binary" </dev/null >/dev/null 2>/dev/null) &
    pid=$!
    sleep "$seconds"
    child=$(pgrep -P "$pid" || true)
    [[ -n "$child" ]] && kill -TERM "$child"
    wait "$pid" 2>/dev/null || true
    awk -v s="$seconds" '$NF ~ /^(connect|clone|clone3|openat|statx|newfstatat)$/ {
            printf "  %s/s %.1f", $NF, $4 / s }' "$folder/strace.txt"
}

strace=$(command -v strace || true)
printf 'binary %s, %s s per case\n' "$binary" "$seconds"
url="http://127.0.0.1:$port"
run_named_case() {
    local name=$1 folder="$work/$1" requests cpu line
    shift
    mkdir -p "$folder"
    write_chart_cache "$folder" "$@"
    read -r requests cpu < <(run_case "$folder")
    line=$(printf '%-14s requests/min %7.1f   cpu %5s %%' "$name" \
        "$(awk -v r="$requests" -v s="$seconds" 'BEGIN { print 60 * r / s }')" "$cpu")
    if [[ -n "$strace" ]]; then line+=$(count_calls "$folder"); fi
    echo "$line"
}
run_named_case no_covers none none none
run_named_case one_404 "$url/cover-1.jpg"
run_named_case three_404 "$url/cover-1.jpg" "$url/cover-2.jpg" "$url/cover-3.jpg"
run_named_case three_refused "http://127.0.0.1:$(closed_port)/a.jpg" "http://127.0.0.1:$(closed_port)/b.jpg" \
    "http://127.0.0.1:$(closed_port)/c.jpg"
