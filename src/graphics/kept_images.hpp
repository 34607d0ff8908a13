#pragma once
// Images that stay the same from frame to frame (covers) are scaled once and kept in the drawing
// context: each frame then only copies the kept pixels, with the same corners, clipping and alpha
// as draw_image.
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "graphics/graphics.hpp"
#include "graphics/primitives.hpp"

namespace wavelark {

struct KeptImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB with the source's alpha
    bool opaque = true;            // every alpha is 255
    bool used = false;             // drawn since the last frame ended
};

struct KeptImages {
    uint64_t version = 0;  // the owner's version of the images the entries were scaled from
    std::map<std::tuple<const void*, int, int>, KeptImage> entries;  // by identity, width, height
};

// draw_image for an image the caller names by `identity`: its scaled pixels are kept until the
// version changes. The same identity must always name the same pixels within one version.
void draw_kept_image(Graphics& graphics, const ImageView& image, const void* identity, int x, int y, int w, int h,
                     int r);
// Starts a frame with the owner's current version of its images: every kept image of another
// version is dropped.
void begin_kept_images(Graphics& graphics, uint64_t version);
// Ends a frame: kept images that were not drawn in it are dropped, so only what shows is kept.
void end_kept_images(Graphics& graphics);

}  // namespace wavelark
