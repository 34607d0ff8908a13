#pragma once
// Headless canvases for drawing tests: a Framebuffer with no device and no window.
#include <cstdint>
#include <memory>

#include "framebuffer/framebuffer.hpp"

namespace wavelark::test {

inline std::unique_ptr<Framebuffer> make_canvas(int width, int height, uint32_t fill = 0xFF000000) {
    auto fb = std::make_unique<Framebuffer>();
    fb->width = static_cast<size_t>(width);
    fb->height = static_cast<size_t>(height);
    fb->buffer.assign(fb->width * fb->height, fill);
    return fb;
}

inline uint32_t pixel_at(const Framebuffer& fb, int x, int y) {
    return fb.buffer[static_cast<size_t>(y) * fb.width + static_cast<size_t>(x)];
}

}  // namespace wavelark::test
