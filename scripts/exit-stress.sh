#!/usr/bin/env bash
# Runs the program's exit paths many times and counts the runs that end abnormally: a status other
# than 0, a signal, a sanitizer report, a missing clean exit line, or a run that does not end.
#
#   scripts/exit-stress.sh short   a quick round for CI: 18 runs of each build, every kind of run
#                                  once where Xvfb is there (under two minutes on two cores)
#   scripts/exit-stress.sh long    400 runs of each build
#
# Each run takes one exit path (the Exit key on standard input, the emulator window's close button
# under Xvfb, or a screenshot run), with or without a track started, while every request of the
# program goes through a local proxy on 127.0.0.1 that refuses, hangs, or answers over TLS with a
# certificate that a test CA made here signs. The native build and an AddressSanitizer build run,
# with busy loops on every core and several runs side by side.
#
# Environment:
#   RUNS           runs per build
#   JOBS, LOAD     runs side by side and busy loops (default: the number of cores, each)
#   BINARIES       the programs to run (default: build/wavelark and build-asan/wavelark, which are
#                  configured and built when BINARIES is not given)
#   FAILED_LOGS    a folder that keeps the standard error of every abnormal run
#   STRESS_VERBOSE list every run with its duration
#
# Nothing here reaches the machine's own processes: the program's PATH holds only a shell and a
# fake desktop player, and everything this script starts it ends by process id.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

mode="${1:-short}"
case "$mode" in
    short) runs="${RUNS:-18}" ;;
    long) runs="${RUNS:-400}" ;;
    *)
        echo "usage: $0 [short|long]" >&2
        exit 2
        ;;
esac
jobs_limit="${JOBS:-$(nproc)}"
load="${LOAD:-$(nproc)}"
run_limit_seconds=60
helper="$root/scripts/exit-stress-helper.py"
# The system's Python (scripts/bootstrap.sh installs it): the helper is started for every close of
# a window, and a version manager's wrapper in front of it costs a second or more each time.
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3)"

# The program of the test build and of the ASan build (scripts/test.sh, scripts/sanitize.sh), so
# that CI builds each once.
build_binary() {
    local dir
    dir=$(configure_build "$1")
    cmake --build "$dir" --target wavelark -j "${BUILD_JOBS:-$(nproc)}" >&2
    echo "$root/$dir/wavelark"
}

if [ -n "${BINARIES:-}" ]; then
    read -r -a binaries <<<"$BINARIES"
else
    source scripts/configure.sh
    binaries=("$(build_binary test)" "$(build_binary asan)")
fi

stress_dir="$(mktemp -d "${TMPDIR:-/tmp}/wavelark-exit-stress.XXXXXX")"
owned_pids=()
cleanup() {
    local pid file
    for pid in "${owned_pids[@]}" $(jobs -p); do kill -KILL "$pid" 2>/dev/null || true; done
    # Programs of runs cut short by an interrupt.
    for file in "$stress_dir"/run-*/pid; do
        [ -s "$file" ] && { kill -KILL "$(cat "$file")" 2>/dev/null || true; }
    done
    wait 2>/dev/null || true
    rm -rf "$stress_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts a background process of this script's own, kept out of the job table (so that the run
# limit below counts runs only) and ended by process id at the end.
start_owned() {
    "$@" &
    owned_pids+=("$!")
    disown "$!"
}

# Starts a service and waits for the port it prints into $stress_dir/NAME.port.
start_service() {
    local name="$1"
    shift
    start_owned "$python" "$helper" serve "$@" >"$stress_dir/$name.port" 2>"$stress_dir/$name.log"
    local tries=0
    until [ -s "$stress_dir/$name.port" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "exit-stress: the $name service did not start" >&2
            cat "$stress_dir/$name.log" >&2
            exit 1
        fi
        sleep 0.1
    done
}

# A CA and one certificate for every host the program talks to.
make_certificates() {
    local dir="$stress_dir/tls" hosts="" host
    mkdir -p "$dir"
    for host in api.tidal.com resources.tidal.com www.youtube.com inv.nadeko.net invidious.nerdvpn.de yewtu.be \
        itunes.apple.com audio-ssl.itunes.apple.com is1-ssl.mzstatic.com lrclib.net apps.wavelark.app; do
        hosts="${hosts:+$hosts,}DNS:$host"
    done
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\n' "$hosts" >"$dir/ext.cnf"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$dir/ca.key" \
        -out "$dir/ca.crt" -days 2 -subj "/CN=Wavelark exit stress CA" 2>/dev/null
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$dir/server.key" \
        -out "$dir/server.csr" -subj "/CN=wavelark-stress" 2>/dev/null
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
        -out "$dir/server.crt" -days 2 -extfile "$dir/ext.cnf" 2>/dev/null
}

make_certificates
refused_port="$("$python" "$helper" free-port)"
start_service hang hang
start_service tls tls "$stress_dir/tls/server.crt" "$stress_dir/tls/server.key"
hang_port="$(head -n 1 "$stress_dir/hang.port")"
tls_port="$(head -n 1 "$stress_dir/tls.port")"

# The program's PATH: a shell for its speaker commands and a desktop player that plays nothing.
tools="$stress_dir/bin"
mkdir -p "$tools"
ln -s /bin/sh "$tools/sh"
printf '#!/bin/sh\n[ "$1" = -version ] && exit 0\nexec %s 600\n' "$(command -v sleep)" >"$tools/ffplay"
chmod 755 "$tools/ffplay"

display=""
if command -v Xvfb >/dev/null; then
    start_owned Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$stress_dir/display" 2>"$stress_dir/xvfb.log"
    for _ in $(seq 100); do
        [ -s "$stress_dir/display" ] && break
        sleep 0.1
    done
    [ -s "$stress_dir/display" ] && display=":$(head -n 1 "$stress_dir/display")"
fi
exit_paths=(key screenshot)
if [ -n "$display" ]; then
    exit_paths+=(window)
else
    echo "exit-stress: no Xvfb, the window close path is left out" >&2
fi
services=(refuse hang tls)

# Load: busy loops for the whole session, one per core unless LOAD says otherwise.
busy_loop() { while :; do :; done; }
for _ in $(seq "$load"); do start_owned busy_loop; done

verdict() {
    local work="$1" status="$2"
    if [ "$status" = void ]; then
        echo "void: the window did not open"
    elif [ "$status" = timeout ]; then
        echo "no end within ${run_limit_seconds}s"
    elif grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|double free|corrupted|malloc\(\)' "$work/err"; then
        echo "report: $(grep -m1 -E 'ERROR: (Address|Leak)Sanitizer|runtime error:|double free|corrupted|malloc\(\)' "$work/err")"
    elif [ "$status" -ne 0 ]; then
        if [ "$status" -gt 128 ]; then echo "signal $((status - 128))"; else echo "status $status"; fi
    elif ! grep -q '^\[Native\] Wavelark closed cleanly\. Restoring screen & returning to MainUI\.$' "$work/err"; then
        echo "no clean exit line"
    else
        echo ok
    fi
}

asan_options="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"

# One run: binary, service, exit path and whether a track starts. Appends a line to the results.
run_one() {
    local index="$1" binary="$2" service="$3" exit_path="$4" player="$5"
    local work="$stress_dir/run-$index"
    mkdir -p "$work/home"
    local proxy
    case "$service" in
        refuse) proxy="http://127.0.0.1:$refused_port" ;;
        hang) proxy="http://127.0.0.1:$hang_port" ;;
        tls) proxy="http://127.0.0.1:$tls_port" ;;
    esac
    local env_vars=(HOME="$work/home" PATH="$tools" TRIMUI_SIMULATOR=1 NO_PROXY= no_proxy=
        HTTPS_PROXY="$proxy" https_proxy="$proxy" HTTP_PROXY="$proxy" http_proxy="$proxy" ALL_PROXY="$proxy"
        CURL_CA_BUNDLE="$stress_dir/tls/ca.crt" YT_DLP_PATH="$work/no-yt-dlp"
        ASAN_OPTIONS="$asan_options"
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
    local args=()
    [ "$player" = player ] && args+=(--player)
    local input=/dev/null feeder=""
    case "$exit_path" in
        key)
            env_vars+=(SDL_VIDEODRIVER=dummy)
            input="$work/keys"
            mkfifo "$input"
            # Presses in the first 1.5 s are not acted on, so Ctrl-C comes again until the program
            # ends; slowly, as every press stops the audio, which takes a while under load.
            { sleep 1.7; while printf '\003'; do sleep 0.5; done; } >"$input" 2>/dev/null &
            feeder=$!
            ;;
        window)
            # Without the leak check, as in scripts/sanitize.sh: SDL loads its X11 and D-Bus
            # libraries at run time and unloads them at exit, and what they keep for the life of
            # the process is then reported from an unknown module.
            env_vars+=(SDL_VIDEODRIVER=x11 DISPLAY="$display" ASAN_OPTIONS="$asan_options:detect_leaks=0")
            ;;
        screenshot)
            env_vars+=(SDL_VIDEODRIVER=dummy)
            args+=(--screenshot shot.png)
            ;;
    esac

    (
        cd "$work"
        env -i "${env_vars[@]}" "$binary" "${args[@]}" <"$input" >out 2>err &
        echo "$!" >pid
        status=0
        wait "$!" || status=$?
        echo "$status" >status
    ) &
    local runner=$!
    local started=$SECONDS status=""
    until [ -s "$work/status" ]; do
        if [ $((SECONDS - started)) -ge "$run_limit_seconds" ]; then
            status=timeout
        elif [ "$exit_path" = window ] && grep -q '^\[Framebuffer\] Error opening window' "$work/err" 2>/dev/null; then
            # The X server turned the connection away (it happens under heavy load): the program
            # goes on headless, so this run cannot take the window's exit path.
            status=void
        fi
        if [ -n "$status" ]; then
            [ -s "$work/pid" ] && kill -KILL "$(cat "$work/pid")" 2>/dev/null
            break
        fi
        if [ "$exit_path" = window ] && [ $((SECONDS - started)) -ge 2 ] && [ -s "$work/pid" ]; then
            "$python" "$helper" close-window "$display" "$(cat "$work/pid")" 2>/dev/null || true
        fi
        sleep 0.2
    done
    wait "$runner" 2>/dev/null || true
    [ -n "$feeder" ] && { kill "$feeder" 2>/dev/null || true; }
    [ -z "$status" ] && status="$(cat "$work/status")"
    local result
    result="$(verdict "$work" "$status")"
    if [ "$result" != ok ] && [ "$status" != void ]; then
        [ -n "${FAILED_LOGS:-}" ] && mkdir -p "$FAILED_LOGS" && cp "$work/err" "$FAILED_LOGS/run-$index.err"
        echo "exit-stress: run $index ($(basename "$(dirname "$binary")") $service $exit_path $player): $result" >&2
        tail -n 20 "$work/err" | sed 's/^/    /' >&2
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$binary" "$service" "$exit_path" "$player" "$((SECONDS - started))s" "$result" >>"$stress_dir/results"
    rm -rf "$work"
}

echo "exit-stress: $mode, $runs runs of each of ${#binaries[@]} builds, $jobs_limit side by side, $load busy loops" >&2
index=0
for binary in "${binaries[@]}"; do
    [ -x "$binary" ] || { echo "exit-stress: $binary is missing" >&2; exit 1; }
    for n in $(seq 0 $((runs - 1))); do
        service="${services[$((n % ${#services[@]}))]}"
        exit_path="${exit_paths[$(((n / ${#services[@]}) % ${#exit_paths[@]}))]}"
        player=plain
        [ $(((n / (${#services[@]} * ${#exit_paths[@]})) % 2)) -eq 1 ] && player=player
        while [ "$(jobs -rp | wc -l)" -ge "$jobs_limit" ]; do wait -n || true; done
        run_one "$index" "$binary" "$service" "$exit_path" "$player" &
        index=$((index + 1))
    done
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || true; done

[ -n "${STRESS_VERBOSE:-}" ] && sort "$stress_dir/results" >&2
abnormal=0
for binary in "${binaries[@]}"; do
    results="$(grep -F "$binary	" "$stress_dir/results" || true)"
    total="$(grep -c . <<<"$results" || true)"
    void="$(grep -c '	void: ' <<<"$results" || true)"
    bad="$(grep -v '	ok$' <<<"$results" | grep -c -v '	void: ' || true)"
    echo "exit-stress: $binary: $total runs, $bad abnormal ends ($void void runs whose window did not open)"
    abnormal=$((abnormal + bad))
done
if [ "$abnormal" -gt 0 ]; then
    echo "exit-stress: FAILED with $abnormal abnormal ends" >&2
    exit 1
fi
echo "exit-stress: every run ended cleanly"
