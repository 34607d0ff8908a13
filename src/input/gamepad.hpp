#pragma once
// The gamepad thread: reads the kernel's input event devices without blocking and turns key and
// hat events into actions.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "input/input.hpp"
#include "platform/os/clock.hpp"

namespace wavelark {

// Kept across reads and shared by every device, so SELECT on one device and START on another
// still count as held together.
struct GamepadState {
    bool select_held = false;
    bool start_held = false;
    int32_t last_hat_x = 0;
    int32_t last_hat_y = 0;
};

// The action of one input_event record, updating the held buttons and the last hat positions.
std::optional<InputAction> gamepad_record_action(GamepadState& state, uint16_t type, uint16_t code, int32_t value);

// Reads each descriptor until it has nothing more, throwing the data away.
void discard_pending_input(std::span<const int> fds);

// Reads each descriptor once (up to 16 records) and sends the actions of the whole records read.
// Returns whether any descriptor gave at least one record.
bool gamepad_pass(std::span<const int> fds, GamepadState& state, const InputSender& tx);

// Discards pending input, then runs passes, sleeping 16 ms on `clock` after a pass without records,
// until a stop is requested (the program never requests one).
void run_gamepad_passes(std::span<const int> fds, const InputSender& tx, MonotonicClock& clock,
                        std::stop_token stop = {});

// Body of the gamepad thread: opens "{prefix}0" to "{prefix}9" and reads them; ends at once with
// a log line when none opens.
void evdev_input_loop(InputSender tx, const std::string& device_prefix, std::shared_ptr<MonotonicClock> clock,
                      std::stop_token stop = {});

}  // namespace wavelark
