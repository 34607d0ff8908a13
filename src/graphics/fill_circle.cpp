#include "graphics/blend.hpp"
#include "graphics/circle_math.hpp"
#include "graphics/primitives.hpp"

namespace wavelark {

void fill_circle(const Canvas& fb, int cx, int cy, int r, uint32_t c) {
    if (r < 1 || (c >> 24) == 0) return;
    if (!clip_meets(fb, int64_t{cx} - r, int64_t{cy} - r, int64_t{cx} + r + 1, int64_t{cy} + r + 1)) return;
    // Only the rows inside the clip whose span can reach the clip's columns: a row's half width
    // is at most the root of r² - dy² (one row more for the single-precision root).
    const auto [first, last] = clip_rows(fb, int64_t{cy} - r, int64_t{cy} + r);
    const int64_t near = column_reach(cx, fb.clip.x0, fb.clip.x1).near;
    const int64_t hi = std::min<int64_t>(r, isqrt_floor(int64_t{r} * r - near * near) + 1);
    for_round_rows(cy, first, last, 0, hi, [&](int dy) {
        const int half = circle_half_width(r, dy);
        blend_hspan(fb, cx - half, cx + half, cy + dy, c);
    });
}

}  // namespace wavelark
