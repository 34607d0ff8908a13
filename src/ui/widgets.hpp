#pragma once
// The app's small animated widgets, in its own colours.
#include <cstdint>

#include "graphics/canvas.hpp"

namespace wavelark {

// The progress knob's glow radius: the bar's pixels reach this far around the knob's centre.
inline constexpr int kProgressKnobGlow = 9;
// Rounded track, cyan fill and knob; the fraction is clamped to 0..1.
void draw_progress_bar(const Canvas& canvas, int x, int y, int w, int h, float fraction);
// Four bars 4 pixels wide, 7 apart, standing on the line y + h, moving with the frame counter.
void draw_eq_icon(const Canvas& canvas, int x, int y, int h, uint32_t frame);
// A row of spectrum bars standing on the line y + h: animated while playing, low and still otherwise.
void draw_visualizer(const Canvas& canvas, int x, int y, int w, int h, int bars, uint32_t frame, bool playing);

}  // namespace wavelark
