#!/usr/bin/env bash
# Installs what the static aarch64 and armv7 hard-float builds need: Debian's cross compilers,
# qemu user-mode emulation (runs the ARM tests), the target -dev packages through multiarch, and
# what `apt-get source` needs to fetch Debian's curl and cpp-httplib sources.
#   bootstrap-cross.sh             install (idempotent: when everything is there it only checks)
#   bootstrap-cross.sh --download  only fetch the packages into apt's cache and install nothing, so
#                                  that builds may read the installed headers meanwhile
#
# Multiarch copies of one package must all have one version. The host's copy may be older than
# anything the mirror still offers (an older machine image, a security update since), so the host,
# arm64 and armhf copies of each -dev package are installed together, at the newest version the
# mirror has for all three: that may upgrade the host's copy (and its runtime library), which is
# why the install must run while no build is reading them.
set -euo pipefail

download_only=0
case "${1:-}" in
  --download) download_only=1 ;;
  "") ;;
  *) echo "usage: $0 [--download]" >&2; exit 2 ;;
esac

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive

host_arch=$(dpkg --print-architecture)
arches=(arm64 armhf)
host_packages=(
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static
  dpkg-dev cmake ninja-build pkgconf binutils
  googletest nlohmann-json3-dev libstb-dev fonts-liberation2 ca-certificates
)
target_dev=(libc6-dev pkgconf libssl-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libturbojpeg0-dev libstb-dev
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

# Read the list whole: `grep -q` closing the pipe early would fail the pipeline.
foreign=$(dpkg --print-foreign-architectures)
for a in "${arches[@]}"; do
  if ! grep -qx "$a" <<<"$foreign"; then
    $sudo_cmd dpkg --add-architecture "$a"
    need_update=1
  fi
done

# One query for every package and architecture: "package:arch version" for what is installed.
queries=()
for p in "${host_packages[@]}" "${target_dev[@]}"; do queries+=("$p"); done
installed=$(dpkg-query -W -f='${Package}:${Architecture} ${Status}|${Version}\n' "${queries[@]}" 2>/dev/null |
            sed -n 's/ install ok installed|/ /p' || true)
installed_version() {  # installed_version PACKAGE:ARCH: prints the version, nothing if absent
  awk -v want="$1" '$1 == want { print $2 }' <<<"$installed"
}

# A -dev package is ready when its host and foreign copies are installed at one version.
dev_ready() {
  local p=$1 v a
  v=$(installed_version "$p:$host_arch")
  [ -n "$v" ] || return 1
  for a in "${arches[@]}"; do
    [ "$(installed_version "$p:$a")" = "$v" ] || return 1
  done
}

missing_host=()
for p in "${host_packages[@]}"; do
  [ -n "$(installed_version "$p:$host_arch")$(installed_version "$p:all")" ] || missing_host+=("$p")
done
unready_dev=()
for p in "${target_dev[@]}"; do
  dev_ready "$p" || unready_dev+=("$p")
done

if [ ${#missing_host[@]} -eq 0 ] && [ ${#unready_dev[@]} -eq 0 ] && [ "$need_update" -eq 0 ]; then
  exit 0
fi

echo "bootstrap-cross: updating the package lists" >&2
$sudo_cmd apt-get update -qq

mirror_versions() {  # mirror_versions PACKAGE:ARCH: the versions the mirror offers, newest first
  apt-cache madison "$1" 2>/dev/null | awk -F'|' '$3 ~ /Packages/ { gsub(/ /, "", $2); print $2 }'
}

# The newest version the mirror offers for the host and every foreign architecture alike.
common_version() {
  local p=$1 v a found
  local -A offered=()
  for a in "${arches[@]}"; do offered[$a]=$(mirror_versions "$p:$a"); done
  while read -r v; do
    found=1
    for a in "${arches[@]}"; do
      grep -qxF -- "$v" <<<"${offered[$a]}" || { found=0; break; }
    done
    [ "$found" -eq 1 ] && { echo "$v"; return 0; }
  done < <(mirror_versions "$p:$host_arch")
  return 1
}

requests=("${missing_host[@]}")
for p in "${unready_dev[@]}"; do
  if ! v=$(common_version "$p"); then
    echo "bootstrap-cross: the mirror offers no version of $p for $host_arch and ${arches[*]} alike" >&2
    exit 1
  fi
  requests+=("$p:$host_arch=$v")
  for a in "${arches[@]}"; do requests+=("$p:$a=$v"); done
done

# Downgrades are allowed only for the packages named above: a host copy newer than the mirror
# would otherwise leave its foreign copies uninstallable.
apt_install=(apt-get install -y -q --no-install-recommends --allow-downgrades)
if [ "$download_only" -eq 1 ]; then
  echo "bootstrap-cross: downloading ${requests[*]}" >&2
  $sudo_cmd "${apt_install[@]}" --download-only "${requests[@]}" >&2
else
  echo "bootstrap-cross: installing ${requests[*]}" >&2
  $sudo_cmd "${apt_install[@]}" "${requests[@]}" >&2
fi
