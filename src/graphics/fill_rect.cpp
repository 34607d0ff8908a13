#include <algorithm>

#include "graphics/blend.hpp"
#include "graphics/primitives.hpp"

namespace wavelark {

namespace {

// Columns x0..x1 - 1 of rows y0..y1 - 1, already clipped to the canvas.
void fill_clipped(const Canvas& canvas, int64_t x0, int64_t x1, int64_t y0, int64_t y1, uint32_t c, uint32_t a) {
    if (x1 <= x0 || y1 <= y0) return;
    const auto run = static_cast<size_t>(x1 - x0);
    const Framebuffer& fb = *canvas.fb;
    uint32_t* row = canvas.at(static_cast<int>(x0), static_cast<int>(y0));
    if (run == fb.width) {  // whole rows are one contiguous run
        blend_run(row, run * static_cast<size_t>(y1 - y0), c, a);
        return;
    }
    if (run < 4) {  // thin edges: the per-row call would cost more than the pixels
        const uint32_t opaque = kOpaqueAlpha | c;
        for (int64_t yy = y0; yy < y1; ++yy, row += fb.width)
            for (size_t i = 0; i < run; ++i) row[i] = a == 255 ? opaque : blend_color(row[i], c, a);
        return;
    }
    for (int64_t yy = y0; yy < y1; ++yy, row += fb.width) blend_run(row, run, c, a);
}

}  // namespace

void fill_rect(const Canvas& canvas, int x, int y, int w, int h, uint32_t c) {
    const uint32_t a = c >> 24;
    if (a == 0) return;
    // 64-bit ends so that shapes far off the canvas cannot overflow.
    const CanvasRect& clip = canvas.clip;
    const int64_t x0 = std::max<int64_t>(x, clip.x0);
    const int64_t x1 = std::min<int64_t>(clip.x1, int64_t{x} + w);
    const int64_t y0 = std::max<int64_t>(y, clip.y0);
    const int64_t y1 = std::min<int64_t>(clip.y1, int64_t{y} + h);
    if (x1 <= x0 || y1 <= y0) return;
    // Around the covered rectangle: the rows above and below it, and beside it the columns left
    // and right of it.
    const CanvasRect& covered = canvas.covered;
    const int64_t band0 = std::max<int64_t>(y0, covered.y0);
    const int64_t band1 = std::min<int64_t>(y1, covered.y1);
    if (covered.x1 <= covered.x0 || band1 <= band0 || x1 <= covered.x0 || x0 >= covered.x1) {
        fill_clipped(canvas, x0, x1, y0, y1, c, a);
        return;
    }
    fill_clipped(canvas, x0, x1, y0, band0, c, a);
    fill_clipped(canvas, x0, std::min<int64_t>(x1, covered.x0), band0, band1, c, a);
    fill_clipped(canvas, std::max<int64_t>(x0, covered.x1), x1, band0, band1, c, a);
    fill_clipped(canvas, x0, x1, band1, y1, c, a);
}

}  // namespace wavelark
