/*
 * Draws the app's widgets onto a Canvas with the fill primitives and palette colours, keeping no
 * state between calls: the caller passes geometry and, for the animated ones, a frame counter it
 * advances itself. The progress bar and the visualizer first ask clip_meets whether their box
 * touches the canvas and return before drawing when it does not.
 */
#include "ui/widgets.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "graphics/primitives.hpp"
#include "ui/palette.hpp"

namespace wavelark {

using namespace palette;

void draw_progress_bar(const Canvas& canvas, int x, int y, int w, int h, float fraction) {
    const int rad = h / 2;
    constexpr int kGlow = kProgressKnobGlow;
    // The box covers the knob's glow around (x + fw, y + rad) and a fill at least h wide; with h =
    // 4 and the glow 9 it runs from y - 7 to y + 12, past the 4-pixel bar. Widening to int64_t
    // keeps the sums from overflowing near INT_MAX.
    if (!clip_meets(canvas, int64_t{x} - kGlow, std::min(y, y + rad - kGlow), int64_t{x} + std::max(w, h) + kGlow + 1,
                    std::max(int64_t{y} + h, int64_t{y} + rad + kGlow + 1))) {
        return;
    }
    fill_rounded_rect(canvas, x, y, w, h, rad, kRaised);
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    const auto fw = static_cast<int>(f * static_cast<float>(w));
    // The fill is at least h wide so the rounded ends stay a whole pill: with w = 200, h = 10 and
    // fraction 0.02, fw is 4 but 10 pixels are drawn.
    fill_rounded_rect(canvas, x, y, std::max(h, fw), h, rad, kCyan);
    const int knob_x = x + std::min(w, fw);
    fill_circle(canvas, knob_x, y + rad, kGlow, kCyanGlow);
    fill_circle(canvas, knob_x, y + rad, 5, kWhite);
}

void draw_eq_icon(const Canvas& canvas, int x, int y, int h, uint32_t frame) {
    // Unsigned 32-bit products wrap on purpose.
    const std::array<uint32_t, 4> phase{7u * frame, 11u * frame + 30u, 13u * frame + 60u, 9u * frame + 20u};
    for (int k = 0; k < 4; ++k) {
        // Each phase modulo 100 gives a level of 0.00 to 0.99; the four multipliers keep the bars
        // out of step.
        const float level = static_cast<float>(phase[static_cast<size_t>(k)] % 100u) / 100.0f;
        const auto raw = static_cast<int>(level * static_cast<float>(h) + 4.0f);
        // Heights stay between 3 and h. With h = 20 and frame 10 the first phase is 70, so raw is
        // 0.7 * 20 + 4 = 18 and that bar rises from y + 2.
        const int height = std::max(std::min(h, raw), 3);
        fill_rounded_rect(canvas, x + 7 * k, y + h - height, 4, height, 2, kCyan);
    }
}

void draw_visualizer(const Canvas& canvas, int x, int y, int w, int h, int bars, uint32_t frame, bool playing) {
    if (w < 1 || bars < 1) return;
    // The bars share w with 3-pixel gaps between them: w = 100 and 10 bars give (103 - 30) / 10 =
    // 7, so the row spans 10 * 10 - 3 = 97 pixels.
    const int bw = std::max((w + 3 - 3 * bars) / bars, 3);
    // Every bar stays within the rows y..y + h - 1; the bars may run past w when it is narrow.
    if (!clip_meets(canvas, x, y, int64_t{x} + std::max(w, bars * (bw + 3)), int64_t{y} + h)) return;
    const float t = static_cast<float>(frame) * 0.12f;
    for (int i = 0; i < bars; ++i) {
        const int bx = x + i * (bw + 3);
        if (!playing) {
            const int bh = std::min(h, std::max(static_cast<int>(static_cast<float>(h) * 0.05f), 4));
            fill_rounded_rect(canvas, bx, y + h - bh, bw, bh, 2, kDeepCyan);
            continue;
        }
        const float p = static_cast<float>(i) * 0.4f;
        // Three waves at different speeds, shifted by bar index, so neighbouring bars move
        // differently; their weights sum to 1.
        float v = std::fabs(0.2f * std::sin(0.7f * t + 0.5f * p) +
                            (0.45f * std::sin(1.5f * t + p) + 0.35f * std::cos(2.3f * t + 2.1f * p)));
        // The first 6 bars are boosted, bars 6 to 15 kept as they are, and later ones damped.
        v *= i < 6 ? 1.25f : (i < 16 ? 1.0f : 0.8f);
        v = std::clamp(v, 0.08f, 1.0f);
        const int bh = std::min(h, std::max(static_cast<int>(v * static_cast<float>(h)), 4));
        const uint32_t colour = v > 0.8f ? kGold : (v > 0.55f ? kCyan : kDeepCyan);
        fill_rounded_rect(canvas, bx, y + h - bh, bw, bh, 2, colour);
        // A white cap 5 pixels above the bar's top, held inside the row's top edge y.
        fill_rounded_rect(canvas, bx, std::max(y, y + h - bh - 5), bw, 2, 1, kWhite);
    }
}

}  // namespace wavelark
