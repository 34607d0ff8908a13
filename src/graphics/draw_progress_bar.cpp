/*
 * Draws a rounded track, the filled part over it and a two-circle knob at the fill's end.
 */
#include <algorithm>

#include "graphics/primitives.hpp"

namespace wavelark {

void draw_progress_bar(Framebuffer& fb, int x, int y, int w, int h, float fraction) {
    const int rad = h / 2;
    fill_rounded_rect(fb, x, y, w, h, rad, 0xFF1E2838);
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    const auto fw = static_cast<int>(f * static_cast<float>(w));
    // The fill is at least h wide so its rounded ends fit; a fraction of 0.5 on a 200-wide bar
    // fills 100.
    fill_rounded_rect(fb, x, y, std::max(h, fw), h, rad, 0xFF00E5FF);
    const int knob_x = x + std::min(w, fw);
    fill_circle(fb, knob_x, y + rad, 9, 0x4400E5FF);
    fill_circle(fb, knob_x, y + rad, 5, 0xFFFFFFFF);
}

}  // namespace wavelark
