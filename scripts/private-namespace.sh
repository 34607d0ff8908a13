# Sourced by the measurement scripts that run the real program. Its stop sequence ends curl,
# ffmpeg and players by name: the calling script re-runs itself inside a private PID and mount
# namespace, where it can reach no process of the machine, with /mnt (the program's fixed SD-card
# folders) on a private memory file system. Needs root.
if [ -z "${WAVELARK_PRIVATE_RUN:-}" ]; then
    [ "$(id -u)" = 0 ] || { echo "run as root: the runs need private namespaces" >&2; exit 1; }
    exec env WAVELARK_PRIVATE_RUN=1 unshare --pid --fork --mount-proc --mount --propagation private -- bash "$0" "$@"
fi
mount -t tmpfs -o size=512m tmpfs /mnt
