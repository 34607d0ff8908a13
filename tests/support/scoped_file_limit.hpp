#pragma once
// Lets this process open only a few more descriptors than it has open now, for one test: a code
// path that holds a descriptor per item of a long list then fails with EMFILE.
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace wavelark::test {

class ScopedFileLimit {
public:
    explicit ScopedFileLimit(rlim_t more) {
        if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
        rlim_t highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max<rlim_t>(highest, std::stoul(entry.path().filename().string()));
        rlimit lowered = saved_;
        lowered.rlim_cur = highest + 1 + more;
        set_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~ScopedFileLimit() {
        if (set_) ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    ScopedFileLimit(const ScopedFileLimit&) = delete;
    ScopedFileLimit& operator=(const ScopedFileLimit&) = delete;
    bool set() const { return set_; }

private:
    rlimit saved_{};
    bool set_ = false;
};

}  // namespace wavelark::test
