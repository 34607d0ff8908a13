/*
 * Saves a rectangle of canvas pixels with a key so that a later frame can find it through
 * area_kept and copy it back with restore_kept_area instead of redrawing it. The used flag records
 * that the area was saved or restored during a frame; end_kept_area_frame, called at a frame's
 * end, drops an area that was neither.
 */
#include "graphics/kept_area.hpp"

#include <algorithm>
#include <cstring>

namespace wavelark {

void keep_area(Graphics& graphics, const CanvasRect& rect, const KeptAreaKey& key) {
    KeptArea& kept = *graphics.kept_area;
    const Canvas& canvas = graphics.canvas;
    const auto width = static_cast<size_t>(rect.x1 - rect.x0);
    const size_t count = width * static_cast<size_t>(rect.y1 - rect.y0);
    // The buffer only grows, so a smaller area reuses it; the copy below is not clipped, so rect
    // must lie within the canvas.
    if (kept.capacity < count) {
        kept.pixels = std::make_unique_for_overwrite<uint32_t[]>(count);
        kept.capacity = count;
    }
    uint32_t* out = kept.pixels.get();
    for (int y = rect.y0; y < rect.y1; ++y, out += width) std::memcpy(out, canvas.at(rect.x0, y), width * 4);
    kept.rect = rect;
    kept.key = key;
    kept.used = true;
}

bool area_kept(const Graphics& graphics, const CanvasRect& rect, const KeptAreaKey& key) {
    const KeptArea& kept = *graphics.kept_area;
    // An empty rect never matches, so nothing counts as kept after forget_kept_area.
    return !kept.rect.empty() && kept.rect == rect && kept.key == key;
}

void restore_kept_area(Graphics& graphics) {
    KeptArea& kept = *graphics.kept_area;
    kept.used = true;
    const Canvas& canvas = graphics.canvas;
    const CanvasRect& clip = canvas.clip;
    const int x0 = std::max(clip.x0, kept.rect.x0);
    const int x1 = std::min(clip.x1, kept.rect.x1);
    const int y0 = std::max(clip.y0, kept.rect.y0);
    const int y1 = std::min(clip.y1, kept.rect.y1);
    if (x1 <= x0 || y1 <= y0) return;
    const auto width = static_cast<size_t>(kept.rect.x1 - kept.rect.x0);
    // Starts at the first clipped pixel and steps by the kept rect's full width for each row.
    const uint32_t* in = kept.pixels.get() + static_cast<size_t>(y0 - kept.rect.y0) * width + (x0 - kept.rect.x0);
    for (int y = y0; y < y1; ++y, in += width) std::memcpy(canvas.at(x0, y), in, static_cast<size_t>(x1 - x0) * 4);
}

void end_kept_area_frame(Graphics& graphics) {
    KeptArea& kept = *graphics.kept_area;
    if (!kept.used) forget_kept_area(graphics);
    kept.used = false;
}

void forget_kept_area(Graphics& graphics) {
    KeptArea& kept = *graphics.kept_area;
    kept.rect = {};
    kept.pixels.reset();  // the memory goes back too
    kept.capacity = 0;
}

}  // namespace wavelark
