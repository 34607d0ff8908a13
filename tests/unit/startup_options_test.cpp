/*
 * Table-checks the command-line parser and the initial volume read from settings text.
 * parse_startup_options gets whole argument vectors, program name included, and each resulting
 * flag is compared. initial_volume_percent takes optional file text and returns a percentage, and
 * SCOPED_TRACE names the failing row.
 */
#include <gtest/gtest.h>

#include "audio/system_volume.hpp"
#include "main/startup_options.hpp"

namespace wavelark {
namespace {

struct OptionsCase {
    std::vector<std::string> args;
    bool version;
    std::optional<std::string> screenshot;
    bool player;
    bool lyrics;
};

// Version flags ("--help", "-v", "--version") are matched in every argument, the program name
// included, while other flags are scanned only after it. "--screenshot" takes the next argument
// whatever it is and the last one wins. The taken argument is still read as a flag, so "--player"
// becomes the path and also opens the player. Flags are case sensitive.
TEST(StartupOptions, Table) {
    const OptionsCase cases[] = {
        {{"wavelark"}, false, std::nullopt, false, false},
        {{"wavelark", "--help"}, true, std::nullopt, false, false},
        {{"wavelark", "x", "-v"}, true, std::nullopt, false, false},
        {{"--version"}, true, std::nullopt, false, false},  // the program name counts too
        {{"wavelark", "--screenshot", "a.png", "--screenshot", "b.png"}, false, "b.png", false, false},
        {{"wavelark", "--screenshot"}, false, std::nullopt, false, false},
        {{"wavelark", "--screenshot", "--player"}, false, "--player", true, false},
        {{"--screenshot", "x.png"}, false, std::nullopt, false, false},  // scanning starts after the name
        {{"wavelark", "--player", "--lyrics"}, false, std::nullopt, true, true},
        {{"wavelark", "--drawer"}, false, std::nullopt, true, false},
        {{"wavelark", "--karaoke"}, false, std::nullopt, false, true},
        {{"wavelark", "--PLAYER", "-V"}, false, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto options = parse_startup_options(c.args);
        EXPECT_EQ(options.show_version, c.version);
        EXPECT_EQ(options.screenshot_path, c.screenshot);
        EXPECT_EQ(options.open_player, c.player);
        EXPECT_EQ(options.open_lyrics, c.lyrics);
    }
}

// Missing or unusable text gives 40. A whole-number vol maps to five times its value capped at
// 100, so 10 gives 50 and 25 gives 100 rather than 125. Fractions, strings, negatives, overflowing
// numbers, trailing text and a nested vol all fall back to 40, and a mute key alone changes
// nothing.
TEST(InitialVolume, SettingsFileTable) {
    const std::pair<std::optional<std::string>, uint32_t> cases[] = {
        {std::nullopt, 40},
        {R"({"vol": 10})", 50},
        {R"({"vol": 25})", 100},
        {R"({"vol": 0})", 0},
        {R"({"vol": 20, "mute": 0})", 100},
        {R"({"vol": 7.5})", 40},
        {R"({"vol": "7"})", 40},
        {R"({"vol": -1})", 40},
        {R"({"vol": 7} trailing)", 40},
        {R"({"mute": 1})", 40},
        {R"({"inner": {"vol": 3}})", 40},
        {"not json", 40},
        {"[7]", 40},
        {"", 40},
        {R"({"vol": 99999999999999999999999})", 40},
    };
    for (const auto& [text, percent] : cases) {
        SCOPED_TRACE(text.value_or("<missing>"));
        EXPECT_EQ(initial_volume_percent(text), percent);
    }
}

}  // namespace
}  // namespace wavelark
