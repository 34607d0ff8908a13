#pragma once
// The few calls that reach the Linux framebuffer device, behind an interface so the set-up, copy
// and release logic can be exercised against a test double.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/result.hpp"

namespace wavelark {

struct FbScreenInfo {
    uint32_t xres = 0;
    uint32_t yres = 0;
    uint32_t xoffset = 0;
    uint32_t yoffset = 0;
};

class FbDevice {
public:
    virtual ~FbDevice() = default;
    virtual Result<int> open(const std::string& path) = 0;  // read-write; never creates
    // Fills what it can; a failed query leaves zeros.
    virtual void query(int fd, FbScreenInfo& var, uint32_t& line_length, uint32_t& smem_len) = 0;
    virtual void pan_to_origin(int fd) = 0;   // sets both offsets to 0 and pans
    virtual uint8_t* map(int fd, size_t length) = 0;  // null on failure
    virtual void unmap(uint8_t* mapping, size_t length) = 0;
    virtual void close(int fd) = 0;
};

std::shared_ptr<FbDevice> make_linux_fb_device();

}  // namespace wavelark
