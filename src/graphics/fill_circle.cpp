#include "graphics/blend.hpp"
#include "graphics/circle_math.hpp"
#include "graphics/primitives.hpp"

namespace wavelark {

void fill_circle(const Canvas& fb, int cx, int cy, int r, uint32_t c) {
    if (r < 1 || (c >> 24) == 0) return;
    for (int dy = -r; dy <= r; ++dy) {
        const int half = circle_half_width(r, dy);
        blend_hspan(fb, cx - half, cx + half, cy + dy, c);
    }
}

}  // namespace wavelark
