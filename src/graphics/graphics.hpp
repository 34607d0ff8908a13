#pragma once
// The drawing context: the parsed embedded font, the canvas over the framebuffer that every drawing
// operation paints into (with its clip and covered rectangle), and what the drawing keeps from one
// frame to the next.
#include <memory>

#include "graphics/canvas.hpp"

namespace wavelark {

struct Font;        // the parsed font and whatever the text code keeps beside it
struct KeptImages;  // images scaled once and drawn from frame to frame
struct KeptArea;    // a part of the picture kept as drawn

struct Graphics {
    // Parses the embedded font.
    explicit Graphics(Framebuffer& fb);
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    ~Graphics();

    Canvas canvas;
    std::unique_ptr<Font> font;
    std::unique_ptr<KeptImages> kept_images;
    std::unique_ptr<KeptArea> kept_area;
};

}  // namespace wavelark
