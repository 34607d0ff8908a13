#pragma once
#include <optional>
#include <string>
#include <vector>

namespace wavelark {

inline constexpr const char* kVersionLine = "WAVELARK Native v1.0.0 for TrimUI (Direct Framebuffer)";

struct StartupOptions {
    bool show_version = false;  // "--version", "-v", "--help", "-h"
    std::optional<std::string> screenshot_path;
    bool open_player = false;  // "--drawer", "--player"
    bool open_lyrics = false;  // "--karaoke", "--lyrics"
};

// `args` includes the program name.
StartupOptions parse_startup_options(const std::vector<std::string>& args);

}  // namespace wavelark
