#include "graphics/blend.hpp"

#include <algorithm>

namespace wavelark {
namespace {

using U8x16 = uint8_t __attribute__((vector_size(16)));
using U16x16 = uint16_t __attribute__((vector_size(32)));

// Sixteen bytes (four pixels) at a time; the same arithmetic as blend_color, lane by lane.
void blend_run_vector(uint32_t* dst, size_t n, uint32_t color, uint32_t a) {
    const auto inv = static_cast<uint16_t>(255 - a);
    U16x16 premultiplied{};
    for (int lane = 0; lane < 16; ++lane) {
        const int channel = lane % 4;  // little-endian word: B, G, R, A
        premultiplied[lane] = channel == 3 ? 0 : static_cast<uint16_t>(((color >> (8 * channel)) & 0xFF) * a);
    }
    U8x16 alpha_mask{};
    for (int lane = 3; lane < 16; lane += 4) alpha_mask[lane] = 0xFF;

    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        U8x16 bytes;
        __builtin_memcpy(&bytes, dst + i, sizeof bytes);
        U16x16 wide = __builtin_convertvector(bytes, U16x16);
        wide = wide * inv + premultiplied;
        wide = (wide + 1 + (wide >> 8)) >> 8;
        const U8x16 out = __builtin_convertvector(wide, U8x16) | alpha_mask;
        __builtin_memcpy(dst + i, &out, sizeof out);
    }
    for (; i < n; ++i) dst[i] = blend_color(dst[i], color, a);
}

}  // namespace

void blend_pixel(Framebuffer& fb, int x, int y, uint32_t color, uint32_t a) {
    if (x < 0 || y < 0 || x >= canvas_width(fb) || y >= canvas_height(fb) || a == 0) return;
    uint32_t& pixel = fb.buffer[static_cast<size_t>(y) * fb.width + static_cast<size_t>(x)];
    pixel = a >= 255 ? (kOpaqueAlpha | color) : blend_color(pixel, color, a);
}

void blend_run(uint32_t* dst, size_t n, uint32_t color, uint32_t a) {
    if (a == 0 || n == 0) return;
    if (a >= 255) {
        std::fill_n(dst, n, kOpaqueAlpha | color);
        return;
    }
    blend_run_vector(dst, n, color, a);
}

void blend_hspan(Framebuffer& fb, int x0, int x1, int y, uint32_t color) {
    if (y < 0 || y >= canvas_height(fb)) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, canvas_width(fb) - 1);
    if (x1 < x0) return;
    blend_run(fb.buffer.data() + static_cast<size_t>(y) * fb.width + static_cast<size_t>(x0),
              static_cast<size_t>(x1 - x0 + 1), color, color >> 24);
}

}  // namespace wavelark
