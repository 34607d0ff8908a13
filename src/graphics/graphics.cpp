// Interim drawing context: the drawing issue parses the embedded font here.
#include "graphics/graphics.hpp"

namespace wavelark {

struct Font {};

Graphics::Graphics(Framebuffer& fb, std::unique_ptr<Font> f) : framebuffer(fb), font(std::move(f)) {}
Graphics::~Graphics() = default;

std::unique_ptr<Graphics> load_graphics(Framebuffer& framebuffer) {
    return std::make_unique<Graphics>(framebuffer, std::make_unique<Font>());
}

}  // namespace wavelark
