#include "input/input.hpp"

#include <array>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "input/gamepad.hpp"
#include "input/terminal.hpp"
#include "platform/log.hpp"

namespace wavelark {
namespace {

// The one process-wide sender: the emulator window pushes its keys through it from the main task.
std::mutex global_input_sender_mutex;
std::optional<InputSender> global_input_sender;

template <class F>
void start_detached(F&& body) {
    try {
        std::thread(std::forward<F>(body)).detach();
    } catch (const std::exception& error) {
        log_line(std::string("[Input] failed to spawn thread: ") + error.what());
        std::abort();
    }
}

}  // namespace

InputReceiver start_input(const Settings& settings, bool gamepad) {
    auto [tx, rx] = make_unbounded_channel<InputAction>();
    {
        std::lock_guard lock(global_input_sender_mutex);
        global_input_sender = tx;
    }
    if (gamepad) {
        start_detached([tx, prefix = settings.input_device_prefix]() mutable {
            evdev_input_loop(std::move(tx), prefix);
        });
    }
    start_detached([tx]() mutable { terminal_input_loop(std::move(tx), 0); });
    return std::move(rx);
}

void push_input_action(InputAction action) {
    std::lock_guard lock(global_input_sender_mutex);
    if (global_input_sender) (void)global_input_sender->send(action);
}

std::string_view input_action_name(InputAction action) {
    static constexpr std::array<std::string_view, 16> kNames = {
        "Up",      "Down",    "Left",            "Right",      "Confirm",  "Cancel",            "Search",   "ToggleDrawer",
        "PrevTab", "NextTab", "TogglePlayPause", "VolumeDown", "VolumeUp", "ToggleAudioOutput", "ToggleEq", "Exit"};
    const auto index = static_cast<size_t>(action);
    return index < kNames.size() ? kNames[index] : std::string_view("Unknown");
}

}  // namespace wavelark
