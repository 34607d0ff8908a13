#pragma once
// One rectangle of the picture kept as it was drawn, under a key that names what it was drawn
// from: while a screen's part stays the same from frame to frame (a backdrop with a panel over
// it), later frames copy the kept pixels back instead of drawing them again.
#include <array>
#include <cstdint>
#include <cstddef>
#include <memory>

#include "graphics/graphics.hpp"

namespace wavelark {

// What the kept pixels were drawn from, in the owner's words: equal keys promise equal pixels.
using KeptAreaKey = std::array<uint64_t, 2>;

struct KeptArea {
    CanvasRect rect;               // empty while nothing is kept
    KeptAreaKey key{};
    // rect's rows, top first; not cleared when made, as keeping writes every one of them.
    std::unique_ptr<uint32_t[]> pixels;
    size_t capacity = 0;  // pixels allocated
    bool used = false;             // kept or copied back since the last whole frame ended
};

// Keeps the canvas's pixels inside `rect` under `key`. The clip must hold all of `rect`: every
// pixel of it is drawn.
void keep_area(Graphics& graphics, const CanvasRect& rect, const KeptAreaKey& key);
// Whether `rect` is kept under `key`.
bool area_kept(const Graphics& graphics, const CanvasRect& rect, const KeptAreaKey& key);
// Copies the kept pixels that lie inside the clip back into the canvas.
void restore_kept_area(Graphics& graphics);
// Ends a whole frame: an area neither kept nor copied back in it is let go.
void end_kept_area_frame(Graphics& graphics);
// Lets the kept pixels go: the next frame draws everything.
void forget_kept_area(Graphics& graphics);

}  // namespace wavelark
