/*
 * Draws four rounded bars, 7 pixels apart and standing on y + h, whose heights cycle with frame at
 * different rates.
 */
#include <algorithm>
#include <array>

#include "graphics/primitives.hpp"

namespace wavelark {

void draw_eq_icon(Framebuffer& fb, int x, int y, int h, uint32_t frame) {
    // Unsigned 32-bit products wrap on purpose.
    const std::array<uint32_t, 4> phase{7u * frame, 11u * frame + 30u, 13u * frame + 60u, 9u * frame + 20u};
    for (int k = 0; k < 4; ++k) {
        // Frame 10 gives phase 70, so level 0.7; with h = 20 raw is 18, then kept between 3 and h.
        const float level = static_cast<float>(phase[static_cast<size_t>(k)] % 100u) / 100.0f;
        const auto raw = static_cast<int>(level * static_cast<float>(h) + 4.0f);
        const int height = std::max(std::min(h, raw), 3);
        fill_rounded_rect(fb, x + 7 * k, y + h - height, 4, height, 2, 0xFF00E5FF);
    }
}

}  // namespace wavelark
