#!/usr/bin/env bash
# How long the program takes to end after the exit key while every service hangs: all requests go
# through a proxy on 127.0.0.1 that accepts connections and never answers, so the chart refresh,
# the lyrics and stream jobs, the cover downloads and the curl children all wait on the network.
#
#   scripts/measure-exit-latency.sh [build-folder] [runs]     (defaults: build, 7)
#
# Each run starts the program with "--lyrics" (a headless window), waits until its jobs are
# waiting, sends the exit key (Ctrl-C as a terminal byte) and times the end of the process.
# Prints each run and the median and worst; needs root, python3 and about 4 s a run.
set -euo pipefail

source "$(dirname "$0")/private-namespace.sh"

build=${1:-build}
runs=${2:-7}
binary=$(realpath "$build/wavelark")
[ -x "$binary" ] || { echo "no program at $binary" >&2; exit 1; }

python3 -u - "$binary" "$runs" <<'PY'
import os, socket, statistics, subprocess, sys, tempfile, threading, time

binary, runs = sys.argv[1], int(sys.argv[2])

# The hanging service: accepts every connection and keeps it open without a byte.
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(256)
held = []
def accept_forever():
    while True:
        connection, _ = listener.accept()
        held.append(connection)
threading.Thread(target=accept_forever, daemon=True).start()
proxy = "http://127.0.0.1:%d" % listener.getsockname()[1]

env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
env.update(SDL_VIDEODRIVER="dummy", HTTPS_PROXY=proxy, HTTP_PROXY=proxy, ALL_PROXY=proxy,
           https_proxy=proxy, http_proxy=proxy, NO_PROXY="", no_proxy="")

latencies = []
for run in range(runs):
    with tempfile.TemporaryDirectory() as folder:
        before = len(held)
        child = subprocess.Popen([binary, "--lyrics"], cwd=folder, env=env, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(2.5)  # past the exit guard, with every job waiting on the proxy
        waiting = len(held) - before
        # A key within 1.5 s of the first frame is ignored by design; on a busy machine the first
        # frame can come late, so a key that changed nothing is sent again and timed from there.
        status = None
        for attempt in range(3):
            sent = time.monotonic()
            child.stdin.write(b"\x03")
            child.stdin.flush()
            try:
                status = child.wait(timeout=10)
                break
            except subprocess.TimeoutExpired:
                print("run %d: the key was not taken, sent again" % (run + 1))
        latency = time.monotonic() - sent
        if status is None:
            child.kill()
            child.wait()
            print("run %d: still running 10 s after the third key" % (run + 1))
        latencies.append(latency)
        print("run %d: %.3f s after the key (status %s, %d connections waiting)" % (run + 1, latency, status, waiting))
print("median %.3f s, worst %.3f s" % (statistics.median(latencies), max(latencies)))
PY
