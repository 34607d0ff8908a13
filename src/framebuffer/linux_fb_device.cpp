/*
 * Implements FbDevice with Linux framebuffer calls: opening the device node, reading its variable
 * and fixed screen info through ioctl, panning to offset zero, and mapping its memory shared and
 * read-write. The variable info that query reads stays in the object and is what pan_to_origin
 * sends back with its offsets zeroed, so query must run first; until then that record is all zero.
 */
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framebuffer/fb_device.hpp"

namespace wavelark {
namespace {

class LinuxFbDevice final : public FbDevice {
public:
    Result<int> open(const std::string& path) override {
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return fail(ErrorKind::Io, errno_text(errno));
        return fd;
    }

    void query(int fd, FbScreenInfo& info, uint32_t& line_length, uint32_t& smem_len) override {
        std::memset(&var_, 0, sizeof var_);
        fb_fix_screeninfo fix;
        std::memset(&fix, 0, sizeof fix);
        ::ioctl(fd, FBIOGET_VSCREENINFO, &var_);
        ::ioctl(fd, FBIOGET_FSCREENINFO, &fix);
        info = {var_.xres, var_.yres, var_.xoffset, var_.yoffset};
        line_length = fix.line_length;
        smem_len = fix.smem_len;
    }

    void pan_to_origin(int fd) override {
        var_.xoffset = 0;
        var_.yoffset = 0;
        ::ioctl(fd, FBIOPAN_DISPLAY, &var_);
    }

    uint8_t* map(int fd, size_t length) override {
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // A null address is also reported as failure, so callers only test for nullptr.
        if (p == MAP_FAILED || p == nullptr) return nullptr;
        return static_cast<uint8_t*>(p);
    }

    void unmap(uint8_t* mapping, size_t length) override { ::munmap(mapping, length); }
    void close(int fd) override { ::close(fd); }

private:
    fb_var_screeninfo var_{};
};

}  // namespace

std::shared_ptr<FbDevice> make_linux_fb_device() { return std::make_shared<LinuxFbDevice>(); }

}  // namespace wavelark
