#include "ui/text_layout.hpp"

#include <algorithm>
#include <cstdio>

namespace wavelark {

float size_to_fit(Graphics& g, std::string_view text, float px, int room, float smallest) {
    const int width = measure_text(g, text, px);
    if (width <= room) return px;
    // Widths are sums of truncated advances, so the proportional size may still be a pixel too
    // wide: step down from it until the text fits.
    float size = std::max(px * static_cast<float>(room) / static_cast<float>(width), smallest);
    while (size > smallest && measure_text(g, text, size) > room) size = std::max(size - 0.25f, smallest);
    return size;
}

std::string minutes_seconds(uint32_t total_secs) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u", total_secs / 60, total_secs % 60);
    return text;
}

}  // namespace wavelark
