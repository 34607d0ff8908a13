#include <algorithm>
#include <array>
#include <optional>

#include "graphics/blend.hpp"
#include "graphics/circle_math.hpp"
#include "graphics/primitives.hpp"

namespace wavelark {
namespace {

constexpr int kGlowCircles = 10;
constexpr int glow_radius(int i) { return 50 + 30 * i; }
constexpr uint32_t glow_alpha(int i) { return static_cast<uint32_t>(29 - 3 * i); }

}  // namespace

std::optional<uint32_t> backdrop_glow_colour(const ImageView* image) {
    if (image == nullptr || image->rgba == nullptr || image->width <= 4 || image->height <= 4) return std::nullopt;
    const auto sample = [&](int px, int py) {
        return image->rgba + (static_cast<size_t>(py) * static_cast<size_t>(image->width) + static_cast<size_t>(px)) * 4;
    };
    const uint8_t* p1 = sample(image->width / 4, image->height / 4);
    const uint8_t* p2 = sample(3 * image->width / 4, image->height / 4);
    const uint8_t* p3 = sample(image->width / 2, image->height / 2);
    uint32_t rgb = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const uint32_t mean = (uint32_t{p1[channel]} + p2[channel] + p3[channel]) / 3;
        rgb |= mean << (16 - 8 * channel);
    }
    return rgb;
}

// The glow circles are concentric and nested row by row, so a pixel's colour depends only on the
// smallest circle that covers it: the ten blends are worked out once and every pixel is written
// once, the background only outside the largest circle.
void draw_backdrop_with_overlay(const Canvas& canvas, const ImageView* image, int screen_w, int screen_h,
                                uint32_t overlay) {
    const auto finish = [overlay](uint32_t pixel) {
        const uint32_t a = overlay >> 24;
        if (a == 0) return pixel;
        return a == 255 ? (kOpaqueAlpha | overlay) : blend_color(pixel, overlay, a);
    };
    const uint32_t background = finish(kCanvasBackground);
    const CanvasRect& clip = canvas.clip;
    if (clip.empty()) return;
    const auto fill_background = [&](int row, int x0, int x1) {  // columns x0..x1, within the clip
        x0 = std::max(x0, clip.x0);
        x1 = std::min(x1, clip.x1 - 1);
        if (x1 >= x0) fill_run(canvas.at(x0, row), static_cast<size_t>(x1 - x0 + 1), background);
    };
    const auto glow = backdrop_glow_colour(image);
    if (!glow) {
        if (clip.x0 == 0 && clip.x1 == canvas.width) {  // whole rows are one run
            fill_run(canvas.row(clip.y0), static_cast<size_t>(canvas.width) * static_cast<size_t>(clip.y1 - clip.y0),
                     background);
        } else {
            for (int y = clip.y0; y < clip.y1; ++y) fill_background(y, clip.x0, clip.x1 - 1);
        }
        return;
    }

    // shade[i]: the colour of a pixel covered by circles i..9 (and not by the smaller ones).
    std::array<uint32_t, kGlowCircles> shade{};
    for (int first = 0; first < kGlowCircles; ++first) {
        uint32_t pixel = kCanvasBackground;
        for (int i = first; i < kGlowCircles; ++i) pixel = blend_color(pixel, *glow, glow_alpha(i));
        shade[static_cast<size_t>(first)] = finish(pixel);
    }

    const int cx = screen_w / 4;
    const int cy = screen_h / 2;
    const int outer = glow_radius(kGlowCircles - 1);
    // The least and the greatest column distance from the centre that the clip holds.
    const auto [near, far] = column_reach(cx, clip.x0, clip.x1);
    for (int row = clip.y0; row < clip.y1; ++row) {
        const int dy = row - cy;
        if (dy < -outer || dy > outer) {
            fill_background(row, clip.x0, clip.x1 - 1);
            continue;
        }
        // Walk from the largest circle inwards, painting the part of each row not covered by the next one.
        int half = circle_half_width(outer, dy);
        fill_background(row, clip.x0, cx - half - 1);
        fill_background(row, cx + half + 1, clip.x1 - 1);
        for (int i = kGlowCircles - 1; i >= 0; --i) {
            if (half < near) break;  // this circle and the smaller ones end short of the clip
            const int ri = i - 1;
            const bool inner_covers = ri >= 0 && dy >= -glow_radius(ri) && dy <= glow_radius(ri);
            const uint32_t c = shade[static_cast<size_t>(i)];
            if (!inner_covers) {
                blend_hspan(canvas, cx - half, cx + half, row, c);
                break;
            }
            const int inner_half = circle_half_width(glow_radius(ri), dy);
            if (inner_half < far) {
                blend_hspan(canvas, cx - half, cx - inner_half - 1, row, c);
                blend_hspan(canvas, cx + inner_half + 1, cx + half, row, c);
            }
            half = inner_half;
        }
    }
}

void draw_backdrop(const Canvas& canvas, const ImageView* image, int screen_w, int screen_h) {
    draw_backdrop_with_overlay(canvas, image, screen_w, screen_h, 0);
}

}  // namespace wavelark
