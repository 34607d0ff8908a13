// Which action every gamepad code, terminal byte and window key stands for.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "input/input.hpp"
#include "input/key_tables.hpp"

namespace wavelark {
namespace {

using enum InputAction;

// Checks the name of each of the 16 values in declaration order, casting the values 0 to 15, and
// checks that the enum occupies one byte.
TEST(InputActionNames, EveryValueInOrder) {
    const char* expected[] = {"Up",      "Down",    "Left",            "Right",      "Confirm",  "Cancel",
                              "Search",  "ToggleDrawer", "PrevTab",    "NextTab",    "TogglePlayPause",
                              "VolumeDown", "VolumeUp", "ToggleAudioOutput", "ToggleEq", "Exit"};
    for (uint8_t value = 0; value < 16; ++value) {
        EXPECT_EQ(input_action_name(static_cast<InputAction>(value)), expected[value]) << int(value);
        EXPECT_EQ(sizeof(InputAction), 1u);
    }
}

// Goes through every 16-bit code: those in the map must give their action and all others must give
// nullopt. Some actions have two codes, such as 1 and 304 for Cancel.
TEST(GamepadKeyTable, MappedCodesAndNothingElse) {
    const std::map<uint16_t, InputAction> mapped = {
        {103, Up},       {108, Down},          {105, Left},          {106, Right},     {305, Confirm},
        {1, Cancel},     {304, Cancel},        {308, Search},        {307, ToggleDrawer}, {310, PrevTab},
        {311, NextTab},  {315, TogglePlayPause}, {114, VolumeDown},  {312, VolumeDown}, {115, VolumeUp},
        {313, VolumeUp}, {314, ToggleEq},      {316, Exit},
    };
    // The counter is 32-bit so that the test code <= 0xffff can become false. A 16-bit counter
    // would wrap to 0 and never stop.
    for (uint32_t code = 0; code <= 0xffff; ++code) {
        auto it = mapped.find(static_cast<uint16_t>(code));
        const auto action = gamepad_key_action(static_cast<uint16_t>(code));
        if (it == mapped.end()) {
            EXPECT_EQ(action, std::nullopt) << code;
        } else {
            EXPECT_EQ(action, it->second) << code;
        }
    }
    // The two face buttons the program leaves alone.
    EXPECT_EQ(gamepad_key_action(306), std::nullopt);
    // Codes 306 and 309 are absent from the map, so the loop already covers them. These lines name
    // them on their own.
    EXPECT_EQ(gamepad_key_action(309), std::nullopt);
}

// Goes through every byte 0 to 255. Upper and lower case letters map alike, bytes 10 and 13 give
// Confirm, 27 gives Cancel, byte 3 gives Exit, and every other byte gives nullopt.
TEST(TerminalByteTable, MappedBytesAndNothingElse) {
    const std::map<uint8_t, InputAction> mapped = {
        {'W', Up}, {'w', Up}, {'S', Down}, {'s', Down}, {'A', Left}, {'a', Left}, {'D', Right}, {'d', Right},
        {10, Confirm}, {13, Confirm}, {'J', Confirm}, {'j', Confirm},
        {27, Cancel}, {'K', Cancel}, {'k', Cancel},
        {'/', Search}, {'U', Search}, {'u', Search},
        {'I', ToggleDrawer}, {'Y', ToggleDrawer}, {'i', ToggleDrawer}, {'y', ToggleDrawer},
        {'Q', PrevTab}, {'q', PrevTab}, {'E', NextTab}, {'e', NextTab},
        {' ', TogglePlayPause}, {'P', TogglePlayPause}, {'p', TogglePlayPause},
        {'-', VolumeDown}, {'_', VolumeDown}, {'+', VolumeUp}, {'=', VolumeUp},
        {'O', ToggleAudioOutput}, {'o', ToggleAudioOutput},
        {3, Exit},
    };
    // A 32-bit counter, for the same reason as the gamepad loop: an 8-bit one could never exceed
    // 0xff.
    for (uint32_t byte = 0; byte <= 0xff; ++byte) {
        auto it = mapped.find(static_cast<uint8_t>(byte));
        const auto action = terminal_byte_action(static_cast<uint8_t>(byte));
        if (it == mapped.end()) {
            EXPECT_EQ(action, std::nullopt) << byte;
        } else {
            EXPECT_EQ(action, it->second) << byte;
        }
    }
}

TEST(WindowKeyTable, MappedKeysAndNothingElse) {
    using K = WindowKey;
    const std::map<WindowKey, InputAction> mapped = {
        {K::W, Up}, {K::Up, Up}, {K::S, Down}, {K::Down, Down}, {K::Left, Left}, {K::D, Right}, {K::Right, Right},
        {K::A, Confirm}, {K::J, Confirm}, {K::Z, Confirm}, {K::Enter, Confirm},
        {K::B, Cancel}, {K::K, Cancel}, {K::X, Cancel}, {K::Backspace, Cancel}, {K::Escape, Cancel},
        {K::C, Search}, {K::U, Search}, {K::Slash, Search},
        {K::I, ToggleDrawer}, {K::R, ToggleDrawer}, {K::V, ToggleDrawer}, {K::Y, ToggleDrawer},
        {K::Q, PrevTab}, {K::PageUp, PrevTab}, {K::Tab, PrevTab}, {K::E, NextTab}, {K::PageDown, NextTab},
        {K::P, TogglePlayPause}, {K::Space, TogglePlayPause},
        {K::Key1, VolumeDown}, {K::LeftBracket, VolumeDown}, {K::Minus, VolumeDown},
        {K::Key2, VolumeUp}, {K::Equal, VolumeUp}, {K::RightBracket, VolumeUp},
        {K::O, ToggleAudioOutput},
        {K::M, Exit}, {K::F10, Exit}, {K::Home, Exit},
    };
    // Goes through every WindowKey value from 0 up to the value of Other, naming each key on
    // failure.
    for (uint8_t value = 0; value <= static_cast<uint8_t>(K::Other); ++value) {
        const auto key = static_cast<WindowKey>(value);
        auto it = mapped.find(key);
        const auto action = window_key_action(key);
        if (it == mapped.end()) {
            EXPECT_EQ(action, std::nullopt) << window_key_name(key);
        } else {
            EXPECT_EQ(action, it->second) << window_key_name(key);
        }
    }
    // F12 is checked on its own and must give no action.
    EXPECT_EQ(window_key_action(K::F12), std::nullopt);  // the screenshot key gives no action
}

}  // namespace
}  // namespace wavelark
