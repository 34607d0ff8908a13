#pragma once
// The drawing context: the parsed embedded font and the framebuffer every text operation draws into.
#include <memory>

#include "framebuffer/framebuffer.hpp"

namespace wavelark {

struct Font;  // the parsed font and whatever the text code keeps beside it

struct Graphics {
    Graphics(Framebuffer& fb, std::unique_ptr<Font> f);
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    ~Graphics();

    Framebuffer& framebuffer;
    std::unique_ptr<Font> font;
};

// Parses the embedded font and builds the drawing context over the framebuffer.
std::unique_ptr<Graphics> load_graphics(Framebuffer& framebuffer);

}  // namespace wavelark
