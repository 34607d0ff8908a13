#pragma once
// A mount over a path for one test, inside the test's private namespace
// (test::running_isolated()); elsewhere the mount fails and mounted() says so. It is undone when
// the object goes.
#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace wavelark::test {

class ScopedMount {
public:
    ScopedMount(const char* source, std::string target, const char* type, unsigned long flags, const char* options)
        : target_(std::move(target)) {
        mounted_ = ::mount(source, target_.c_str(), type, flags, options) == 0;
    }
    ~ScopedMount() {
        if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
    }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string target_;
    bool mounted_ = false;
};

// A memory file system mounted over a folder, which is made first.
class ScopedTmpfs : public ScopedMount {
public:
    // `options` as mount(8) takes them for tmpfs, e.g. "size=68m" or "size=1m,nr_inodes=2".
    ScopedTmpfs(const std::string& path, const std::string& options)
        : ScopedMount("tmpfs", made(path), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) {}

private:
    static std::string made(const std::string& path) {
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        return path;
    }
};

// A file bound over another file.
class ScopedBind : public ScopedMount {
public:
    ScopedBind(const std::string& source, const std::string& target)
        : ScopedMount(source.c_str(), target, nullptr, MS_BIND, nullptr) {}
};

}  // namespace wavelark::test
