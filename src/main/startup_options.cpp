#include "main/startup_options.hpp"

#include <algorithm>

#include "platform/json.hpp"

namespace wavelark {

StartupOptions parse_startup_options(const std::vector<std::string>& args) {
    StartupOptions options;
    for (const auto& arg : args) {
        if (arg == "--version" || arg == "-v" || arg == "--help" || arg == "-h") options.show_version = true;
        if (arg == "--drawer" || arg == "--player") options.open_player = true;
        if (arg == "--karaoke" || arg == "--lyrics") options.open_lyrics = true;
    }
    // The argument after "--screenshot" is always the path, even when it looks like an option.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--screenshot" && i + 1 < args.size()) {
            options.screenshot_path = args[i + 1];
            ++i;
        }
    }
    return options;
}

uint32_t initial_volume_percent(const std::optional<std::string>& settings_text) {
    constexpr uint32_t kDefaultStep = 8;
    uint64_t step = kDefaultStep;
    if (settings_text) {
        if (auto doc = parse_json(*settings_text); doc && doc->is_object()) {
            auto vol = doc->find("vol");
            if (vol != doc->end() && vol->is_number_unsigned()) step = vol->get<uint64_t>();
        }
    }
    return static_cast<uint32_t>(5 * std::min<uint64_t>(step, 20));
}

}  // namespace wavelark
