// The input channel, the start-up of the input threads and the window's keys. Each case runs in a
// child process of its own, since the threads are never joined.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "framebuffer/framebuffer.hpp"
#include "input/input.hpp"
#include "main/window_input.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace wavelark {
namespace {

using enum InputAction;

// Makes descriptor 0 refer to the file, so the terminal thread started in the child reads it. If
// opening or duplicating fails, the child exits at once with code 3, which the expected exit code
// 0 turns into a failure.
void stdin_from(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    // After dup2, descriptor 0 holds its own reference to the file, so the original descriptor can
    // be closed.
    if (fd < 0 || ::dup2(fd, 0) < 0) std::_Exit(3);
    ::close(fd);
}

// Sends the child's standard error to a file created or truncated with mode 0600, so the test can
// compare the "[Input]" lines written there.
void stderr_to(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, 2) < 0) std::_Exit(3);
    ::close(fd);
}

// Polls for up to 2000 rounds of 5 ms, about ten seconds. A nullopt result compares unequal to
// every action, so an action that never arrives fails the comparison instead of hanging the child.
std::optional<InputAction> receive(InputReceiver& rx) {
    for (int i = 0; i < 2000; ++i) {
        if (auto action = rx.try_recv()) return action;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

// A window with a fixed open state and a fixed key list. pressed_keys hands the list over and
// leaves it empty, so a second call in the same frame reads no keys.
class ScriptedWindow : public Window {
public:
    ScriptedWindow(bool open, std::vector<WindowKey> keys) : open_(open), keys_(std::move(keys)) {}
    void update(const uint32_t*, uint32_t, uint32_t) override {}
    void update_rects(const uint32_t*, uint32_t, uint32_t, std::span<const WindowRect>) override {}
    void poll_events() override {}
    bool take_damaged() override { return false; }
    bool is_open() const override { return open_; }
    std::vector<WindowKey> pressed_keys() override { return std::exchange(keys_, {}); }

private:
    bool open_;
    std::vector<WindowKey> keys_;
};

class InputChannel : public ::testing::Test {
protected:
    // In the "threadsafe" death-test style the child re-runs the test program, rather than
    // carrying on from a fork of a parent that may already run threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // Ends a case's child process. Its input threads still run, so it ends without destructors:
    // the folder that the child's own copy of the fixture made is removed here first.
    [[noreturn]] void end_child(bool ok) {
        // The error_code overload keeps a failed removal from throwing in a child that is about to
        // exit anyway.
        std::error_code ignored;
        std::filesystem::remove_all(dir.path(), ignored);
        std::_Exit(ok ? 0 : 1);
    }

    test::TempDir dir;
};

// Two starts each get their own channel: actions sent through the second sender reach only the
// second receiver. Once that receiver is closed, send returns false.
TEST_F(InputChannel, EachStartKeepsItsOwnChannel) {
    Settings settings;
    // The prefix points into the empty temporary folder, so no input device files match it.
    settings.input_device_prefix = dir / "event";
    EXPECT_EXIT(
        {
            stdin_from("/dev/null");
            auto first_channel = make_unbounded_channel<InputAction>();
            auto second_channel = make_unbounded_channel<InputAction>();
            const InputSender& first_tx = first_channel.first;
            InputReceiver& first = first_channel.second;
            const InputSender& second_tx = second_channel.first;
            InputReceiver& second = second_channel.second;
            start_input_threads(settings, false, first_tx, system_monotonic_clock());
            start_input_threads(settings, false, second_tx, system_monotonic_clock());
            (void)second_tx.send(Cancel);
            (void)second_tx.send(Exit);
            const bool ok = first.try_recv() == std::nullopt && receive(second) == Cancel && receive(second) == Exit;
            second.close();
            const bool dropped = !second_tx.send(Up);  // a receiver that is gone makes the send fail quietly
            end_child(ok && dropped);
        },
        ::testing::ExitedWithCode(0), "");
}

// The file holds "wk" and byte 3. Going by the terminal table, 'w' gives Up, 'k' gives Cancel and
// byte 3 gives Exit, which is the order the test expects.
TEST_F(InputChannel, TerminalThreadReadsStandardInput) {
    const std::string input = dir / "stdin";
    {
        std::ofstream out(input, std::ios::binary);
        // Binary mode writes byte 3 through unchanged.
        out << "wk\x03";
    }
    Settings settings;
    settings.input_device_prefix = dir / "event";
    EXPECT_EXIT(
        {
            stdin_from(input.c_str());
            auto channel = make_unbounded_channel<InputAction>();
            const InputSender& tx = channel.first;
            InputReceiver& rx = channel.second;
            start_input_threads(settings, false, tx, system_monotonic_clock());
            const bool ok = receive(rx) == Up && receive(rx) == Cancel && receive(rx) == Exit;
            end_child(ok);
        },
        ::testing::ExitedWithCode(0), "");
}

// With gamepad input asked for and no device files found, the start-up writes one fallback line to
// standard error. The log is polled up to 4000 times at 5 ms, about twenty seconds, until the file
// holds exactly that line.
TEST_F(InputChannel, GamepadThreadWithoutDevicesFallsBack) {
    Settings settings;
    settings.input_device_prefix = dir / "event";
    const std::string log = dir / "stderr";
    EXPECT_EXIT(
        {
            stdin_from("/dev/null");
            stderr_to(log);
            auto channel = make_unbounded_channel<InputAction>();
            const InputSender& tx = channel.first;
            InputReceiver& rx = channel.second;
            start_input_threads(settings, true, tx, system_monotonic_clock());
            const std::string expected =
                "[Input] No /dev/input/event* devices found. Falling back to terminal input.\n";
            bool logged = false;
            for (int i = 0; i < 4000 && !logged; ++i) {
                // The whole file is compared, so any other output to standard error keeps this
                // false.
                logged = test::read_text_file(log) == expected;
                if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            (void)tx.send(Search);  // the window's keys still arrive
            end_child(logged && receive(rx) == Search);
        },
        ::testing::ExitedWithCode(0), "");
}

// The open window's keys are A, G, Left, Other and M, giving Confirm, Left and Exit. G and Other
// have no action and are not logged. A closed window then sends Exit on each call without reading
// its keys, so exactly five actions arrive.
TEST_F(InputChannel, WindowKeysAndCloseArriveAsActions) {
    Settings settings;
    settings.input_device_prefix = dir / "event";
    const std::string log = dir / "stderr";
    EXPECT_EXIT(
        {
            stdin_from("/dev/null");
            stderr_to(log);
            auto channel = make_unbounded_channel<InputAction>();
            const InputSender& tx = channel.first;
            InputReceiver& rx = channel.second;
            start_input_threads(settings, false, tx, system_monotonic_clock());
            Framebuffer fb;
            fb.window = std::make_unique<ScriptedWindow>(
                true, std::vector<WindowKey>{WindowKey::A, WindowKey::G, WindowKey::Left, WindowKey::Other,
                                             WindowKey::M});
            handle_window_input(fb, tx);
            fb.window = std::make_unique<ScriptedWindow>(false, std::vector<WindowKey>{WindowKey::A});
            handle_window_input(fb, tx);  // closed: Exit, and no keys read
            handle_window_input(fb, tx);  // and again in every frame while it stays closed
            const bool actions = receive(rx) == Confirm && receive(rx) == Left && receive(rx) == Exit &&
                                 receive(rx) == Exit && receive(rx) == Exit && rx.try_recv() == std::nullopt;
            const bool logged = test::read_text_file(log) ==
                                "[Input] Key A -> Action Confirm\n"
                                "[Input] Key Left -> Action Left\n"
                                "[Input] Key M -> Action Exit\n";
            end_child(actions && logged);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace wavelark
