# shellcheck shell=bash
# Sourced by the measurement scripts that run the real program. Its stop sequence ends curl,
# ffmpeg and players by name: the calling script re-runs itself inside a private PID and mount
# namespace, where it can reach no process of the machine, with /mnt (the program's fixed SD-card
# folders) on a private memory file system. The checkout, the working folder and every file or
# folder named on the command line stay in sight there, also when they lie under /mnt. Needs root,
# and a root folder that is a mount point (not a chroot into a plain folder).

# inside_any PATH FOLDER...: true when PATH is one of the FOLDERs or lies inside one.
inside_any() {
    local path=$1 folder
    shift
    for folder in "$@"; do
        case $path in "$folder" | "$folder"/*) return 0 ;; esac
    done
    return 1
}

# fresh_tmpfs FOLDER SIZE KEEP...: a fresh memory file system over FOLDER in which each KEEP (a file
# or folder) that lies under FOLDER stays where it is. It is made aside and moved into place, so
# that every kept folder is still in sight when it is bound into it.
fresh_tmpfs() {
    local folder=$1 size=$2 aside keep kept=()
    shift 2
    aside=$(mktemp -d)
    mount -t tmpfs -o "size=$size" tmpfs "$aside"
    # Shortest first: a folder inside one already bound comes with it.
    while read -r keep; do
        case $keep in
            "$folder")
                echo "$keep is needed and cannot be hidden under a private $folder" >&2
                return 1
                ;;
            "$folder"/*)
                inside_any "$keep" "${kept[@]}" && continue
                mkdir -p "$aside${keep#"$folder"}"
                mount --rbind "$keep" "$aside${keep#"$folder"}"
                kept+=("$keep")
                ;;
        esac
    done < <(for keep in "$@"; do
        keep=$(realpath -e -- "$keep" 2>/dev/null) || continue
        [ -d "$keep" ] || keep=$(dirname -- "$keep")
        echo "$keep"
    done | awk '{ print length, $0 }' | sort -n | cut -d' ' -f2-)
    mount --move "$aside" "$folder"
    rmdir "$aside"
}
export -f fresh_tmpfs inside_any

if [ -z "${WAVELARK_PRIVATE_RUN:-}" ]; then
    [ "$(id -u)" = 0 ] || { echo "run as root: the runs need private namespaces" >&2; exit 1; }
    if ! unshare --mount --propagation private true 2>/dev/null; then
        echo "the mounts cannot be made private here (in a chroot whose root is not a mount point?): run this outside it" >&2
        exit 1
    fi
    exec env WAVELARK_PRIVATE_RUN=1 unshare --pid --fork --mount-proc --mount --propagation private -- bash "$0" "$@"
fi
fresh_tmpfs /mnt 512m "$(dirname "${BASH_SOURCE[0]}")/.." "$PWD" "$@"
