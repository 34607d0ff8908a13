/*
 * Reads kernel input_event records from non-blocking devices and turns them into actions sent on
 * the input channel. evdev_input_loop opens the devices and hands their descriptors to
 * run_gamepad_passes. That function first throws away pending input, then repeats gamepad_pass,
 * sleeping only after a pass that read nothing. Every record goes through gamepad_record_action
 * with one GamepadState shared by all devices.
 */
#include "input/gamepad.hpp"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <vector>

#include "input/key_tables.hpp"
#include "platform/os/log.hpp"
#include "platform/os/unique_fd.hpp"

namespace wavelark {
namespace {

constexpr size_t kRecordsPerRead = 16;
constexpr auto kIdleSleep = std::chrono::milliseconds(16);
constexpr uint16_t kBtnSelect = 314;
constexpr uint16_t kBtnStart = 315;

using EventBuffer = std::array<input_event, kRecordsPerRead>;

// Acts only on a change of value: for the Y hat, 0 to -1 gives Up, a repeated -1 gives nothing, -1
// to 0 gives nothing, and -1 straight to 1 gives Down.
std::optional<InputAction> hat_action(int32_t& last, int32_t value, InputAction negative, InputAction positive) {
    if (value == last) return std::nullopt;
    last = value;
    if (value == -1) return negative;
    if (value == 1) return positive;
    return std::nullopt;  // centred (or out of range): arms the next press
}

}  // namespace

std::optional<InputAction> gamepad_record_action(GamepadState& state, uint16_t type, uint16_t code, int32_t value) {
    if (type == EV_KEY) {
        if (code == kBtnSelect) state.select_held = value != 0;
        if (code == kBtnStart) state.start_held = value != 0;
        // While both flags are set, every key record returns Exit, releases and other keys
        // included, and the press that completes the pair gives Exit instead of its own action.
        if (state.select_held && state.start_held) return InputAction::Exit;
        if (value != 1 && value != 2) return std::nullopt;  // releases act on nothing
        return gamepad_key_action(code);
    }
    if (type == EV_ABS) {
        if (code == ABS_HAT0Y) return hat_action(state.last_hat_y, value, InputAction::Up, InputAction::Down);
        if (code == ABS_HAT0X) return hat_action(state.last_hat_x, value, InputAction::Left, InputAction::Right);
    }
    return std::nullopt;
}

void discard_pending_input(std::span<const int> fds) {
    EventBuffer buffer;
    for (int fd : fds) {
        // This relies on the descriptors being non-blocking: the loop ends when read reports no
        // data or an error.
        while (::read(fd, buffer.data(), sizeof buffer) > 0) {
        }
    }
}

bool gamepad_pass(std::span<const int> fds, GamepadState& state, const InputSender& tx) {
    EventBuffer buffer;
    bool any = false;
    for (int fd : fds) {
        const ssize_t got = ::read(fd, buffer.data(), sizeof buffer);
        if (got < static_cast<ssize_t>(sizeof(input_event))) continue;  // error, no data or a fragment
        // A trailing part of a record is left out of the count and dropped with the buffer.
        const size_t records = static_cast<size_t>(got) / sizeof(input_event);
        any = true;
        for (size_t i = 0; i < records; ++i) {
            const input_event& event = buffer[i];
            if (auto action = gamepad_record_action(state, event.type, event.code, event.value)) {
                (void)tx.send(*action);  // the receiver may be gone at exit: nothing to do then
            }
        }
    }
    return any;
}

void run_gamepad_passes(std::span<const int> fds, const InputSender& tx, MonotonicClock& clock,
                        std::stop_token stop) {
    // A press made before start-up (such as the one that launched the program) is never acted on.
    discard_pending_input(fds);
    // Made after the discard, so both held flags and both hat positions start at rest.
    GamepadState state;
    while (!stop.stop_requested()) {
        if (!gamepad_pass(fds, state, tx)) clock.sleep_for(kIdleSleep);
    }
}

void evdev_input_loop(InputSender tx, const std::string& device_prefix, std::shared_ptr<MonotonicClock> clock,
                      std::stop_token stop) {
    std::vector<UniqueFd> devices;
    for (int n = 0; n <= 9; ++n) {
        const std::string path = device_prefix + std::to_string(n);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        log_line("[Input] Opened input device: " + path);
        devices.emplace_back(fd);
    }
    if (devices.empty()) {
        log_line("[Input] No /dev/input/event* devices found. Falling back to terminal input.");
        return;
    }
    // Each UniqueFd in devices owns its descriptor and the plain ints below only borrow them, so
    // devices must outlive run_gamepad_passes.
    std::vector<int> fds;
    fds.reserve(devices.size());
    for (const UniqueFd& device : devices) fds.push_back(device.get());
    run_gamepad_passes(fds, tx, *clock, stop);
}

}  // namespace wavelark
