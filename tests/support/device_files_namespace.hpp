#pragma once
// Runs a program in a mount namespace of its own in which the handheld's files are there or not,
// whatever this machine has: /dev holds the machine's devices and a stand-in fb0 (an empty file),
// /mnt is an empty memory file system, and, when asked, /usr/trimui/bin/systemval is a given
// stand-in. Each replaced folder is a memory file system holding the original's entries (bind
// mounts) beside the stand-in. Needs root, in the tests' private namespace; the mounts end with
// the program.
#include <string>
#include <vector>

namespace wavelark::test {

inline const char* kDeviceFilesScript = R"SH(
set -e
program_path=$PATH
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
stage=$1 volume_tool=$2
shift 2
# STAGE becomes a memory file system holding DIR's entries; the caller moves it over DIR.
copy_of() {
    dir=$1 copy=$2
    mkdir -p "$copy"
    mount -t tmpfs -o mode=755 tmpfs "$copy"
    for entry in "$dir"/*; do
        name=${entry##*/}
        if [ -L "$entry" ]; then
            cp -P "$entry" "$copy/$name"
        elif [ "$entry" = /dev/fb0 ] || [ ! -e "$entry" ]; then
            continue
        elif [ -d "$entry" ]; then
            mkdir "$copy/$name" && mount --rbind "$entry" "$copy/$name" || true
        else
            : > "$copy/$name" && mount --bind "$entry" "$copy/$name" || true
        fi
    done
}
copy_of /dev "$stage/dev"
: > "$stage/dev/fb0"
mount --move "$stage/dev" /dev
mount -t tmpfs -o mode=755 tmpfs /mnt
if [ -n "$volume_tool" ]; then
    copy_of /usr "$stage/usr"
    mkdir -p "$stage/usr/trimui/bin"
    cp "$volume_tool" "$stage/usr/trimui/bin/systemval"
    mount --move "$stage/usr" /usr
fi
PATH=$program_path exec "$@"
)SH";

// The argument list that runs `argv` so. `stage` is an empty folder of the test's for the new
// file systems; `volume_tool` is the stand-in copied to the handheld's volume tool path, or empty
// for a machine without it.
inline std::vector<std::string> with_device_files(const std::string& stage, const std::string& volume_tool,
                                                  const std::vector<std::string>& argv) {
    std::vector<std::string> wrapped{"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                     kDeviceFilesScript, "device-files", stage, volume_tool};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

}  // namespace wavelark::test
