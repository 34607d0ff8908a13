/*
 * Replaces the framebuffer device calls in tests: a test presets the screen info through the
 * public fields, switches failures on with the flags, and reads the counters to check how often
 * each call was made.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framebuffer/fb_device.hpp"

namespace wavelark::test {

// Stands in for the device calls: a block of "video memory" with guard bytes behind it.
class FakeFbDevice final : public FbDevice {
public:
    FbScreenInfo var;
    uint32_t line_length = 0;
    uint32_t smem_len = 0;
    bool open_fails = false;
    bool map_fails = false;
    std::vector<uint8_t> memory;
    int pans = 0, unmaps = 0, closes = 0, opens = 0;

    Result<int> open(const std::string&) override {
        ++opens;
        // The attempt is counted even when it fails.
        if (open_fails) return fail(ErrorKind::Io, "No such file or directory");
        // A fixed descriptor; the descriptor arguments of the other calls are ignored.
        return 7;
    }
    void query(int, FbScreenInfo& v, uint32_t& line, uint32_t& smem) override {
        v = var;
        line = line_length;
        smem = smem_len;
    }
    void pan_to_origin(int) override { ++pans; }
    uint8_t* map(int, size_t length) override {
        if (map_fails) return nullptr;
        // Each map replaces the block with length plus 64 bytes of 0xAB, so writes past length
        // show in the guard bytes.
        memory.assign(length + 64, 0xAB);  // 64 guard bytes
        return memory.data();
    }
    void unmap(uint8_t*, size_t) override { ++unmaps; }
    void close(int) override { ++closes; }
};

}  // namespace wavelark::test
