#pragma once
// What the drawing primitives paint into: the framebuffer's back buffer, with the clip outside of
// which no pixel changes and the rectangle that the frame paints over opaquely later on.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "framebuffer/framebuffer.hpp"

namespace wavelark {

struct Canvas {
    // The whole back buffer: nothing clipped, nothing covered.
    explicit Canvas(Framebuffer& framebuffer)
        : fb(&framebuffer),
          width(static_cast<int>(framebuffer.width)),
          height(static_cast<int>(framebuffer.height)),
          clip{0, 0, width, height} {}

    Framebuffer* fb;
    int width;
    int height;
    // Drawing changes pixels inside this rectangle only; always within the canvas.
    CanvasRect clip;
    // Pixels that the frame being drawn paints over opaquely later on: until then the drawing
    // primitives may leave them alone. Empty unless a screen says so.
    CanvasRect covered;

    uint32_t* row(int y) const { return fb->buffer.data() + static_cast<size_t>(y) * fb->width; }
    uint32_t* at(int x, int y) const { return row(y) + x; }
};

// Sets the clip to `rect` within the canvas; an empty rect leaves nothing drawable.
inline void set_clip(Canvas& canvas, const CanvasRect& rect) {
    canvas.clip = {std::clamp(rect.x0, 0, canvas.width), std::clamp(rect.y0, 0, canvas.height),
                   std::clamp(rect.x1, 0, canvas.width), std::clamp(rect.y1, 0, canvas.height)};
}

inline void clear_clip(Canvas& canvas) { canvas.clip = {0, 0, canvas.width, canvas.height}; }

// Draws with the clip narrowed to `rect` (within the clip already set) until it ends.
class ScopedClip {
public:
    ScopedClip(Canvas& canvas, const CanvasRect& rect) : canvas_(canvas), saved_(canvas.clip) {
        canvas.clip = {std::max(saved_.x0, rect.x0), std::max(saved_.y0, rect.y0), std::min(saved_.x1, rect.x1),
                       std::min(saved_.y1, rect.y1)};
    }
    ScopedClip(const ScopedClip&) = delete;
    ScopedClip& operator=(const ScopedClip&) = delete;
    ~ScopedClip() { canvas_.clip = saved_; }

private:
    Canvas& canvas_;
    CanvasRect saved_;
};

}  // namespace wavelark
