#include "support/private_mounts.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace wavelark::test {
namespace {

namespace fs = std::filesystem;

class DirectoryHandle {
public:
    explicit DirectoryHandle(const char* path) : fd_(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~DirectoryHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_;
};

bool make_private(const char* mount_point) {
    return ::mount(nullptr, mount_point, nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool same_folder(const char* a, const char* b) {
    struct stat first {}, second {};
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// From a working folder outside the current root, climbs ".." until it stops at the namespace's
// own root.
bool climb_to_namespace_root() {
    for (int step = 0; step < 4096; ++step) {
        if (same_folder(".", "..")) return true;
        if (::chdir("..") != 0) return false;
    }
    return false;
}

// The chroot's root is not a mount point, so the mount that holds it cannot be named from inside.
// This mount namespace is the process's own copy: step out to its root (a root one folder down
// leaves the working folder outside it, and ".." then climbs past the old root), make every mount
// private there, and step back in.
bool make_private_from_namespace_root() {
    const DirectoryHandle root("/");
    const DirectoryHandle working(".");
    if (!root.valid() || !working.valid()) return false;
    const bool made = ::chdir("/") == 0 && ::chroot("/tmp") == 0 && climb_to_namespace_root() &&
                      ::chroot(".") == 0 && make_private("/");
    if (::fchdir(root.fd()) != 0 || ::chroot(".") != 0 || ::fchdir(working.fd()) != 0) {
        // Not back in the chroot: nothing the tests expect is where it was.
        std::perror("test isolation: returning into the chroot");
        _exit(1);
    }
    return made;
}

// Where `path` lies in the file system whose root is `top`: "" when outside it.
std::string inside(const std::string& path, const std::string& top) {
    if (path.size() <= top.size() || path.compare(0, top.size(), top) != 0 || path[top.size()] != '/') return {};
    return path.substr(top.size());
}

std::string canonical_tmp() {
    std::error_code error;
    const fs::path tmp = fs::weakly_canonical("/tmp", error);
    return error ? std::string("/tmp") : tmp.string();
}

bool make_folders(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    return !error;
}

bool fill_and_move(const std::string& aside, const std::string& tmp, const TmpPlan& plan) {
    for (const std::string& folder : plan.make) {
        if (!make_folders(aside + inside(folder, tmp))) return false;
    }
    for (const std::string& folder : plan.keep) {
        const std::string target = aside + inside(folder, tmp);
        if (!make_folders(target)) return false;
        if (::mount(folder.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
    }
    return ::mount(aside.c_str(), tmp.c_str(), nullptr, MS_MOVE, nullptr) == 0;
}

}  // namespace

bool make_mounts_private() {
    if (make_private("/")) return true;
    return errno == EINVAL && make_private_from_namespace_root();
}

bool plan_private_tmp(const std::vector<std::string>& needed, const std::string& scratch, TmpPlan& plan) {
    const std::string tmp = canonical_tmp();
    std::vector<std::string> under;
    for (const std::string& folder : needed) {
        if (folder == tmp) return false;
        if (!inside(folder, tmp).empty()) under.push_back(folder);
    }
    // Shortest first: a folder inside one already kept comes with it.
    std::sort(under.begin(), under.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    plan = {};
    for (const std::string& folder : under) {
        const bool covered = std::any_of(plan.keep.begin(), plan.keep.end(), [&](const std::string& kept) {
            return kept == folder || !inside(folder, kept).empty();
        });
        if (!covered) plan.keep.push_back(folder);
    }
    if (!inside(scratch, tmp).empty()) plan.make.push_back(scratch);
    return true;
}

bool mount_private_tmp(const TmpPlan& plan) {
    const std::string tmp = canonical_tmp();
    const DirectoryHandle old_tmp(tmp.c_str());
    std::string aside = tmp + "/wavelark-private-tmp-XXXXXX";
    if (!old_tmp.valid() || ::mkdtemp(aside.data()) == nullptr) return false;
    const std::string aside_name = aside.substr(tmp.size() + 1);
    if (::mount("tmpfs", aside.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
        ::unlinkat(old_tmp.fd(), aside_name.c_str(), AT_REMOVEDIR);
        return false;
    }
    const bool moved = fill_and_move(aside, tmp, plan);
    if (!moved) ::umount2(aside.c_str(), MNT_DETACH);
    // The empty folder it was made in, now under the new /tmp when it moved.
    ::unlinkat(old_tmp.fd(), aside_name.c_str(), AT_REMOVEDIR);
    return moved;
}

}  // namespace wavelark::test
