// Interim input: the input issue adds the gamepad and terminal threads and the key tables.
#include "input/input.hpp"

#include <array>
#include <mutex>

namespace wavelark {
namespace {

std::mutex sender_mutex;
InputSender global_input_sender;

}  // namespace

InputReceiver start_input(const Settings&, bool) {
    auto [tx, rx] = make_unbounded_channel<InputAction>();
    std::lock_guard lock(sender_mutex);
    global_input_sender = tx;
    return std::move(rx);
}

void push_input_action(InputAction action) {
    std::lock_guard lock(sender_mutex);
    global_input_sender.try_send(action);
}

std::string_view input_action_name(InputAction action) {
    static constexpr std::array<std::string_view, 16> kNames = {
        "Up",     "Down",      "Left",    "Right",           "Confirm",    "Cancel",   "Search", "ToggleDrawer",
        "PrevTab", "NextTab", "TogglePlayPause", "VolumeDown", "VolumeUp", "ToggleAudioOutput", "ToggleEq", "Exit"};
    return kNames[static_cast<size_t>(action)];
}

std::optional<InputAction> window_key_action(WindowKey key) {
    switch (key) {
        case WindowKey::M:
        case WindowKey::F10:
        case WindowKey::Home: return InputAction::Exit;
        default: return std::nullopt;
    }
}

}  // namespace wavelark
