#!/usr/bin/env bash
# Installs the Debian packages that one kind of work on Wavelark needs, and nothing more:
#   bootstrap.sh run       build and run the player (the default)
#   bootstrap.sh test      build and run the test suite
#   bootstrap.sh fuzz      the fuzzers (clang with libFuzzer)
#   bootstrap.sh measure   instruction counts (valgrind)
#   bootstrap.sh all       everything CI runs (the cross toolchains: scripts/bootstrap-cross.sh)
# Idempotent: when everything is already installed it only checks and returns.
set -euo pipefail

run=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev zlib1g-dev ca-certificates
  nlohmann-json3-dev libpng-dev libjpeg62-turbo-dev libturbojpeg0-dev libstb-dev fonts-liberation2
  libsdl2-dev libminizip-dev libutf8proc-dev
  # ffplay plays the sound on a desktop
  ffmpeg
)
test=(
  "${run[@]}"
  libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev curl openssl
  # the window tests; killall and ps for the tests that show a desktop run never uses them; Python
  # for the local services of scripts/exit-stress.sh
  xvfb xauth psmisc procps python3
)
fuzz=("${test[@]}" clang-16 libclang-rt-16-dev)
measure=("${test[@]}" valgrind)

case "${1:-run}" in
  run) packages=("${run[@]}") ;;
  test) packages=("${test[@]}") ;;
  fuzz) packages=("${fuzz[@]}") ;;
  measure) packages=("${measure[@]}") ;;
  all) packages=("${fuzz[@]}" valgrind) ;;
  *) echo "usage: $0 [run|test|fuzz|measure|all]" >&2; exit 2 ;;
esac

# Installed for this machine's own architecture (or for all): multiarch copies of other
# architectures (scripts/bootstrap-cross.sh) do not count.
host_arch=$(dpkg --print-architecture)
installed=$(dpkg-query -W -f='${Package} ${Architecture} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  grep -qxE "$p ($host_arch|all) install ok installed" <<<"$installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

echo "bootstrap: installing ${#missing[@]} packages and what they need: ${missing[*]}" >&2
echo "bootstrap: this takes a few minutes on a fresh machine" >&2
export DEBIAN_FRONTEND=noninteractive
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
$sudo_cmd apt-get update -q
# One line per package fetched and unpacked shows how far it has come.
$sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
