#pragma once
// Software drawing primitives over a canvas, clipped to its clip. Colours are 0xAARRGGBB; the alpha
// byte says how the colour is laid over the canvas, and every written pixel ends opaque.
#include <cstdint>
#include <optional>

#include "graphics/canvas.hpp"
#include "records/cover_image.hpp"

namespace wavelark {

inline constexpr uint32_t kCanvasBackground = 0xFF080B10;

// An RGBA image, 8 bits per channel, row-major, bytes R, G, B, A.
struct ImageView {
    const uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
};

inline ImageView image_view(const CoverImage& cover) {
    return {cover.rgba.data(), static_cast<int>(kCoverSize), static_cast<int>(kCoverSize)};
}

void fill_rect(const Canvas& canvas, int x, int y, int w, int h, uint32_t c);
void fill_rounded_rect(const Canvas& canvas, int x, int y, int w, int h, int r, uint32_t c);
// t concentric one-pixel outlines drawn inwards from the outer edge.
void stroke_rounded_rect(const Canvas& canvas, int x, int y, int w, int h, int r, int t, uint32_t c);
void fill_circle(const Canvas& canvas, int cx, int cy, int r, uint32_t c);
// The annulus between radius r and r - t.
void draw_ring(const Canvas& canvas, int cx, int cy, int r, int t, uint32_t c);
// Nearest-neighbour scale to w x h with corners rounded by r; the image's own alpha decides.
void draw_image(const Canvas& canvas, const ImageView& image, int x, int y, int w, int h, int r);
// Clears the canvas (within the clip) and paints a glow in the image's average colour.
void draw_backdrop(const Canvas& canvas, const ImageView* image, int screen_w, int screen_h);
// The same as draw_backdrop followed by fill_rect over the whole canvas with `overlay`, in one pass.
void draw_backdrop_with_overlay(const Canvas& canvas, const ImageView* image, int screen_w, int screen_h,
                                uint32_t overlay);
// The glow's colour (0xRRGGBB) for that image, none for no image or one too small: the only thing
// of the image the backdrop depends on.
std::optional<uint32_t> backdrop_glow_colour(const ImageView* image);

}  // namespace wavelark
