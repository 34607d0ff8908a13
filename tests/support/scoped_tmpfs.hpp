#pragma once
// A memory file system mounted over a folder for one test, inside the test's private namespace
// (test::running_isolated()); elsewhere the mount fails and mounted() says so.
#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace wavelark::test {

class ScopedTmpfs {
public:
    // `options` as mount(8) takes them for tmpfs, e.g. "size=68m" or "size=1m,nr_inodes=2".
    ScopedTmpfs(std::string path, const std::string& options) : path_(std::move(path)) {
        std::error_code ec;
        std::filesystem::create_directories(path_, ec);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~ScopedTmpfs() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

}  // namespace wavelark::test
