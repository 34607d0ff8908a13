#include <algorithm>

#include "graphics/blend.hpp"
#include "graphics/circle_math.hpp"
#include "graphics/primitives.hpp"

namespace wavelark {

// Each layer's corner band is two pixels wide while its edges are one, so neighbouring layers
// overlap in the corners: a translucent outline is blended twice there.
void stroke_rounded_rect(const Canvas& fb, int x, int y, int w, int h, int r, int t, uint32_t c) {
    if ((c >> 24) == 0) return;
    // With a radius of at least 0 and room for every layer, each stays inside the box.
    const bool inside_box = r >= 0 && int64_t{t} * 2 <= std::min(w, h);
    if (inside_box && !clip_meets(fb, x, y, int64_t{x} + w, int64_t{y} + h)) return;
    const CanvasRect& clip = fb.clip;
    const auto in_clip = [&clip](int row) { return row >= clip.y0 && row < clip.y1; };
    for (int k = 0; k < t; ++k) {
        const int wk = w - 2 * k;
        const int hk = h - 2 * k;
        const int rk = std::min({wk / 2, hk / 2, r - k});
        fill_rect(fb, x + k + rk, y + k, wk - 2 * rk, 1, c);
        fill_rect(fb, x + k + rk, y + k + hk - 1, wk - 2 * rk, 1, c);
        fill_rect(fb, x + k, y + k + rk, 1, hk - 2 * rk, c);
        fill_rect(fb, x + k + wk - 1, y + k + rk, 1, hk - 2 * rk, c);
        if (rk < 1) continue;
        const int64_t outer = int64_t{rk} * rk;
        const int64_t inner = int64_t{rk - 2} * (rk - 2);
        for (int i = 0; i < rk; ++i) {
            if (!in_clip(y + k + i) && !in_clip(y + h - 1 - k - i)) continue;
            const int64_t dy2 = int64_t{rk - i} * (rk - i);
            // dx from 1 to rk with inner < dx² + dy² <= outer.
            const auto dx_max = static_cast<int>(std::min<int64_t>(rk, isqrt_floor(outer - dy2)));
            const int dx_min = inner - dy2 < 1 ? 1 : static_cast<int>(isqrt_floor(inner - dy2)) + 1;
            if (dx_min > dx_max) continue;
            const int left0 = x + k + rk - dx_max;
            const int left1 = x + k + rk - dx_min;
            const int right0 = x + w - 1 - k - rk + dx_min;
            const int right1 = x + w - 1 - k - rk + dx_max;
            for (const int row : {y + k + i, y + h - 1 - k - i}) {
                blend_hspan(fb, left0, left1, row, c);
                blend_hspan(fb, right0, right1, row, c);
            }
        }
    }
}

}  // namespace wavelark
