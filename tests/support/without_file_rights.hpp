#pragma once
// Takes from the calling thread, for one test, the capabilities by which root passes over file
// permissions, so that a read-only folder refuses root as it refuses any other user. Linux keeps
// capabilities per thread; they come back when the object goes.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wavelark::test {

class WithoutFileRights {
public:
    WithoutFileRights() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (const unsigned capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutFileRights() {
        if (dropped_) (void)::syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileRights(const WithoutFileRights&) = delete;
    WithoutFileRights& operator=(const WithoutFileRights&) = delete;
    bool dropped() const { return dropped_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool dropped_ = false;
};

}  // namespace wavelark::test
