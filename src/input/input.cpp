/*
 * Starts the input threads detached, each owning its own copy of the sender, and gives each action
 * a printable name.
 */
#include "input/input.hpp"

#include <array>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

#include "input/gamepad.hpp"
#include "input/terminal.hpp"
#include "platform/os/log.hpp"

namespace wavelark {
namespace {

template <class F>
void start_detached(F&& body) {
    // Constructing std::thread throws std::system_error when the thread cannot start; that is
    // logged and the process aborted rather than run without it.
    try {
        std::thread(std::forward<F>(body)).detach();
    } catch (const std::exception& error) {
        log_line(std::string("[Input] failed to spawn thread: ") + error.what());
        std::abort();
    }
}

}  // namespace

void start_input_threads(const Settings& settings, bool gamepad, const InputSender& tx,
                         std::shared_ptr<MonotonicClock> clock) {
    if (gamepad) {
        // The prefix is copied and the clock moved into the gamepad thread; the terminal thread
        // below gets only its own copy of tx.
        start_detached([tx, prefix = settings.input_device_prefix, clock = std::move(clock)]() mutable {
            evdev_input_loop(std::move(tx), prefix, std::move(clock));
        });
    }
    start_detached([tx]() mutable { terminal_input_loop(std::move(tx), 0); });
}

std::string_view input_action_name(InputAction action) {
    static constexpr std::array<std::string_view, 16> kNames = {
        "Up",      "Down",    "Left",            "Right",      "Confirm",  "Cancel",            "Search",   "ToggleDrawer",
        "PrevTab", "NextTab", "TogglePlayPause", "VolumeDown", "VolumeUp", "ToggleAudioOutput", "ToggleEq", "Exit"};
    const auto index = static_cast<size_t>(action);
    // The table follows the enum's order, so a value past Exit maps to Unknown.
    return index < kNames.size() ? kNames[index] : std::string_view("Unknown");
}

}  // namespace wavelark
