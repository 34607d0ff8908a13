/*
 * Draws equal-width bars with 3-pixel gaps standing on y + h, animated by sums of sines of frame
 * while playing and short and flat otherwise.
 */
#include <algorithm>
#include <cmath>

#include "graphics/primitives.hpp"

namespace wavelark {

void draw_visualizer(Framebuffer& fb, int x, int y, int w, int h, int bars, uint32_t frame, bool playing) {
    if (w < 1 || bars < 1) return;
    // The bars' widths plus bars - 1 gaps of 3 fit in w: w = 100 with 10 bars gives 73 / 10 = 7,
    // never below 3.
    const int bw = std::max((w + 3 - 3 * bars) / bars, 3);
    const float t = static_cast<float>(frame) * 0.12f;
    for (int i = 0; i < bars; ++i) {
        const int bx = x + i * (bw + 3);
        if (!playing) {
            const int bh = std::min(h, std::max(static_cast<int>(static_cast<float>(h) * 0.05f), 4));
            fill_rounded_rect(fb, bx, y + h - bh, bw, bh, 2, 0xFF0099AA);
            continue;
        }
        const float p = static_cast<float>(i) * 0.4f;
        float v = std::fabs(0.2f * std::sin(0.7f * t + 0.5f * p) +
                            (0.45f * std::sin(1.5f * t + p) + 0.35f * std::cos(2.3f * t + 2.1f * p)));
        // Bars 0 to 5 are boosted and bars from index 16 on damped before the clamp.
        v *= i < 6 ? 1.25f : (i < 16 ? 1.0f : 0.8f);
        v = std::clamp(v, 0.08f, 1.0f);
        const int bh = std::min(h, std::max(static_cast<int>(v * static_cast<float>(h)), 4));
        const uint32_t colour = v > 0.8f ? 0xFFFFD700 : (v > 0.55f ? 0xFF00E5FF : 0xFF0099AA);
        fill_rounded_rect(fb, bx, y + h - bh, bw, bh, 2, colour);
        // A 2-pixel white cap floats 5 pixels above the bar's top, never above y.
        fill_rounded_rect(fb, bx, std::max(y, y + h - bh - 5), bw, 2, 1, 0xFFFFFFFF);
    }
}

}  // namespace wavelark
