#pragma once
#include <cstddef>
#include <cstdint>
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

// The device's settings file holds a few dozen keys; anything far larger is not that file.
inline constexpr size_t kMaxSystemSettingsBytes = 64u << 10;

// 5 x min(vol, 20) from the device's settings text; 40 when the text is not a JSON document with a
// non-negative integer "vol" at its top level.
uint32_t initial_volume_percent(const std::optional<std::string>& settings_text);

}  // namespace wavelark
