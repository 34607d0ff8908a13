/*
 * Keeps images scaled once per identity and size, then copies the kept pixels onto the canvas on
 * every draw. draw_kept_image finds or creates an entry and marks it used. begin_kept_images drops
 * all entries when the owner's version changes, and end_kept_images drops those not marked since
 * the last end and clears the mark on the rest.
 */
#include "graphics/kept_images.hpp"

#include <cstring>

#include "graphics/image_rows.hpp"

namespace wavelark {
namespace {

KeptImage scale_image(const ImageView& image, int w, int h) {
    KeptImage kept;
    kept.width = w;
    kept.height = h;
    kept.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    const float sx = static_cast<float>(image.width) / static_cast<float>(w);
    const float sy = static_cast<float>(image.height) / static_cast<float>(h);
    std::vector<size_t> columns(static_cast<size_t>(w));
    for (int j = 0; j < w; ++j) columns[static_cast<size_t>(j)] = static_cast<size_t>(source_index(image.width, sx, j)) * 4;
    const auto row_stride = static_cast<size_t>(image.width) * 4;
    // Each pixel is ANDed in, so the alpha byte stays 0xFF only if every pixel's alpha is 0xFF,
    // while the colour bits clear at once.
    uint32_t all_alpha = 0xFF000000u;
    uint32_t* out = kept.pixels.data();
    for (int i = 0; i < h; ++i) {
        const uint8_t* src = image.rgba + static_cast<size_t>(source_index(image.height, sy, i)) * row_stride;
        for (const size_t column : columns) {
            const uint32_t argb = to_argb(load_word(src + column));
            all_alpha &= argb;
            *out++ = argb;
        }
    }
    kept.opaque = all_alpha == 0xFF000000u;
    return kept;
}

}  // namespace

void draw_kept_image(Graphics& graphics, const ImageView& image, const void* identity, int x, int y, int w, int h,
                     int r) {
    if (image.width <= 0 || image.height <= 0 || image.rgba == nullptr || w <= 0 || h <= 0) return;
    const Canvas& canvas = graphics.canvas;
    const VisibleRect visible = visible_rect(canvas, x, y, w, h);
    if (visible.empty()) return;

    auto& entries = graphics.kept_images->entries;
    auto found = entries.find({identity, w, h});
    // The key holds w and h, so one image drawn at 100x100 and at 50x50 keeps two separate
    // entries.
    if (found == entries.end()) found = entries.emplace(std::tuple{identity, w, h}, scale_image(image, w, h)).first;
    KeptImage& kept = found->second;
    kept.used = true;

    for (int i = visible.i_first; i <= visible.i_last; ++i) {
        int lo = visible.j_first;
        int hi = visible.j_last;
        round_row(i, w, h, r, lo, hi);
        if (hi < lo) continue;
        // The kept image is exactly w by h, so row i starts at i * w and canvas column x + j reads
        // kept column j.
        const uint32_t* src = kept.pixels.data() + static_cast<size_t>(i) * static_cast<size_t>(w);
        uint32_t* dst = canvas.row(y + i) + x;
        for_uncovered(canvas, y + i, x + lo, x + hi, [&](int a, int b) {
            const int from = a - x;
            const int to = b - x;
            // An opaque image is copied span by span; otherwise each pixel is laid over the canvas
            // by its own alpha.
            if (kept.opaque) {
                std::memcpy(dst + from, src + from, static_cast<size_t>(to - from + 1) * sizeof(uint32_t));
            } else {
                for (int j = from; j <= to; ++j) put_argb(dst[j], src[j]);
            }
        });
    }
}

void begin_kept_images(Graphics& graphics, uint64_t version) {
    KeptImages& kept = *graphics.kept_images;
    if (kept.version == version) return;
    kept.entries.clear();
    kept.version = version;
}

void end_kept_images(Graphics& graphics) {
    auto& entries = graphics.kept_images->entries;
    for (auto it = entries.begin(); it != entries.end();) {
        if (!it->second.used) {
            // erase returns the next entry, so the loop advances by hand only when it keeps one.
            it = entries.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

}  // namespace wavelark
