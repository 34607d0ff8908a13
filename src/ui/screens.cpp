// Interim screen: the drawing issue paints the browser, keyboard and now-playing screens.
#include "ui/screens.hpp"

#include <algorithm>

namespace wavelark {

void draw_screen(Graphics& graphics, AppState&, const AudioPlayer&, const CoverImages&) {
    auto& buffer = graphics.framebuffer.buffer;
    std::fill(buffer.begin(), buffer.end(), 0xff0f0f0fu);
}

}  // namespace wavelark
