#!/usr/bin/env bash
# Installs what the static aarch64 and armv7 hard-float builds need: Debian's cross compilers,
# qemu user-mode emulation (runs the ARM tests), the target -dev packages through multiarch, and
# what `apt-get source` needs to fetch Debian's curl and cpp-httplib sources.
# Idempotent: when everything is already there it only checks and returns.
set -euo pipefail

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive

arches=(arm64 armhf)
host_packages=(
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static
  dpkg-dev cmake ninja-build pkgconf binutils
  googletest nlohmann-json3-dev libstb-dev fonts-liberation2 ca-certificates
)
target_dev=(libc6-dev pkgconf libssl-dev zlib1g-dev libpng-dev libturbojpeg0-dev libstb-dev
            libminizip-dev libutf8proc-dev)

# Source entries for `apt-get source` (the static builds compile libcurl from Debian's source).
src_list=/etc/apt/sources.list.d/wavelark-deb-src.sources
need_update=0
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  $sudo_cmd tee "$src_list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  need_update=1
fi

for a in "${arches[@]}"; do
  if ! dpkg --print-foreign-architectures | grep -qx "$a"; then
    $sudo_cmd dpkg --add-architecture "$a"
    need_update=1
  fi
done

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for p in "${host_packages[@]}"; do
  installed "$p" || missing+=("$p")
done
for a in "${arches[@]}"; do
  for p in "${target_dev[@]}"; do
    installed "$p:$a" && continue
    # Multiarch copies must match the host's version: asking for exactly that version keeps the
    # host's packages as they are, so this can run while the native build uses them.
    if installed "$p"; then
      missing+=("$p:$a=$(dpkg-query -W -f='${Version}' "$p")")
    else
      missing+=("$p:$a")
    fi
  done
done

# A fresh list is needed before the first install and whenever the deb-src entry is new.
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" -eq 1 ]; then
  $sudo_cmd apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap-cross: installing ${missing[*]}" >&2
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
