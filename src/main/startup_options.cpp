#include "main/startup_options.hpp"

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

}  // namespace wavelark
