#include <algorithm>

#include "graphics/blend.hpp"
#include "graphics/circle_math.hpp"
#include "graphics/primitives.hpp"

namespace wavelark {

// The cross of three rectangles and the four quarter-disc corners never overlap, so each row of
// the shape is one span and a translucent colour lands once per pixel.
void fill_rounded_rect(const Canvas& fb, int x, int y, int w, int h, int r, uint32_t c) {
    const int rr = std::min({w / 2, h / 2, r});
    if (rr < 1) {
        fill_rect(fb, x + rr, y, w - 2 * rr, h, c);
        fill_rect(fb, x, y + rr, rr, h - 2 * rr, c);
        fill_rect(fb, x + w - rr, y + rr, rr, h - 2 * rr, c);
        return;
    }
    if ((c >> 24) == 0) return;
    if (!clip_meets(fb, x, y, int64_t{x} + w, int64_t{y} + h)) return;
    fill_rect(fb, x, y + rr, w, h - 2 * rr, c);
    const CanvasRect& clip = fb.clip;
    for (int i = 0; i < rr; ++i) {
        const int top = y + i;
        const int bottom = y + h - 1 - i;
        if ((top < clip.y0 || top >= clip.y1) && (bottom < clip.y0 || bottom >= clip.y1)) continue;
        const int dy = rr - i;
        // Corner pixels kept: dx = rr - j from 1 to m, where m² + dy² <= rr².
        const int m = static_cast<int>(isqrt_floor(int64_t{rr} * rr - int64_t{dy} * dy));
        const int left = x + rr - m;
        const int right = x + w - 1 - rr + m;
        blend_hspan(fb, left, right, top, c);
        blend_hspan(fb, left, right, bottom, c);
    }
}

}  // namespace wavelark
