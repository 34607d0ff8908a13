// The terminal loop fed through a pipe.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/case_name.hpp"
#include "input/terminal.hpp"

namespace wavelark {
namespace {

using enum InputAction;

// Feeds bytes to terminal_input_loop through a pipe. The loop runs on its own thread on the read
// end, the bytes are written, and closing the write end gives the loop end of input so join
// returns. The channel is drained only after the join, so every action sent is collected in order.
std::vector<InputAction> run_terminal(const std::string& bytes) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    auto [tx, rx] = make_unbounded_channel<InputAction>();
    std::thread reader([tx = tx, fd = fds[0]] { terminal_input_loop(tx, fd); });
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);  // end of input ends the loop
    reader.join();
    ::close(fds[0]);
    std::vector<InputAction> actions;
    while (auto action = rx.try_recv()) actions.push_back(*action);
    return actions;
}

struct TerminalCase {
    const char* name;
    std::string bytes;
    std::vector<InputAction> expected;
};

class TerminalBytes : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalBytes, SendsEachByteAction) { EXPECT_EQ(run_terminal(GetParam().bytes), GetParam().expected); }

// Each byte is mapped on its own and letters ignore case. An up arrow "\x1b[A" gives Cancel for
// the escape, nothing for '[', and Left for 'A', the same as 'a'. 'B' maps to nothing, so the down
// arrow yields only Cancel.
INSTANTIATE_TEST_SUITE_P(
    TerminalLines, TerminalBytes,
    ::testing::Values(
        TerminalCase{"LetterAndEnter", "s\n", {Down, Confirm}},
        TerminalCase{"ArrowEscapeSequences", "\x1b[A\x1b[D\x1b[B", {Cancel, Left, Cancel, Right, Cancel}},
        TerminalCase{"CarriageReturnAndCtrlC", std::string("\r\x03", 2), {Confirm, Exit}},
        TerminalCase{"UnmappedBytesSkipped", std::string("xzZ\0\x80\xff!9", 8), {}},
        TerminalCase{"EmptyInput", "", {}},
        TerminalCase{"Mixed", "WaSd /uyIqE+-_=oOpP", {Up, Left, Down, Right, TogglePlayPause, Search, Search,
                                                       ToggleDrawer, ToggleDrawer, PrevTab, NextTab, VolumeUp,
                                                       VolumeDown, VolumeDown, VolumeUp, ToggleAudioOutput,
                                                       ToggleAudioOutput, TogglePlayPause, TogglePlayPause}}),
    test::case_name);

// Ten thousand alternating bytes check that long input loses and reorders nothing.
TEST(TerminalInput, LongInputKeepsEveryByteInOrder) {
    std::string bytes;
    std::vector<InputAction> expected;
    for (int i = 0; i < 10000; ++i) {
        bytes += (i % 2 == 0) ? 'w' : 's';
        expected.push_back(i % 2 == 0 ? Up : Down);
    }
    EXPECT_EQ(run_terminal(bytes), expected);
}

// A read error on fd -1 and immediate end of input both return with no output and no actions. Both
// calls share one channel, so an action from either would show in try_recv.
TEST(TerminalInput, ClosedOrBadInputEndsSilently) {
    auto [tx, rx] = make_unbounded_channel<InputAction>();
    ::testing::internal::CaptureStderr();
    terminal_input_loop(tx, -1);  // a read error
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[1]);
    terminal_input_loop(tx, fds[0]);  // end of input at once
    ::close(fds[0]);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(rx.try_recv(), std::nullopt);
}

// With the receiver closed before the loop starts, the loop must still read to end of input and
// return within the 20-second wait.
TEST(TerminalInput, GoesOnWhenTheReceiverIsGone) {
    auto [tx, rx] = make_unbounded_channel<InputAction>();
    rx.close();
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::write(fds[1], "wasd", 4), 4);
    ::close(fds[1]);
    auto done = std::async(std::launch::async, [tx = tx, fd = fds[0]] { terminal_input_loop(tx, fd); });
    EXPECT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ::close(fds[0]);
}

}  // namespace
}  // namespace wavelark
