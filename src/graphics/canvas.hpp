#pragma once
// What the drawing primitives paint into: the framebuffer's back buffer, with the clip outside of
// which no pixel changes and the rectangle that the frame paints over opaquely later on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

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

// Whether any pixel of columns x0..x1 - 1 and rows y0..y1 - 1 lies inside the clip: a shape
// within that box and outside the clip changes nothing and need not be walked.
inline bool clip_meets(const Canvas& canvas, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const CanvasRect& clip = canvas.clip;
    return x0 < x1 && y0 < y1 && x0 < clip.x1 && x1 > clip.x0 && y0 < clip.y1 && y1 > clip.y0;
}

// Whether the clip holds all of `rect`.
inline bool clip_holds(const Canvas& canvas, const CanvasRect& rect) {
    const CanvasRect& clip = canvas.clip;
    return rect.x0 >= clip.x0 && rect.y0 >= clip.y0 && rect.x1 <= clip.x1 && rect.y1 <= clip.y1;
}

// The rows first..last (inclusive) narrowed to the clip's; empty when last < first.
inline std::pair<int64_t, int64_t> clip_rows(const Canvas& canvas, int64_t first, int64_t last) {
    return {std::max<int64_t>(first, canvas.clip.y0), std::min<int64_t>(last, int64_t{canvas.clip.y1} - 1)};
}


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
