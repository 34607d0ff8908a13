#include "ui/text_layout.hpp"

#include <cstdio>

namespace wavelark {

std::string minutes_seconds(uint32_t total_secs) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u", total_secs / 60, total_secs % 60);
    return text;
}

}  // namespace wavelark
