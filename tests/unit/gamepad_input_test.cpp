// The gamepad loop fed with real input_event records through pipes and FIFOs.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "support/case_name.hpp"
#include "input/gamepad.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace wavelark {
namespace {

using enum InputAction;

struct Record {
    uint16_t type;
    uint16_t code;
    int32_t value;
};

std::string record_bytes(const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& r : records) {
        input_event event{};
        event.time.tv_sec = 1234;  // never read, but present as the kernel sends it
        event.type = r.type;
        event.code = r.code;
        event.value = r.value;
        bytes.append(reinterpret_cast<const char*>(&event), sizeof event);
    }
    return bytes;
}

class Pipe {
public:
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        read_fd = fds[0];
        write_fd = fds[1];
    }
    ~Pipe() {
        if (read_fd >= 0) ::close(read_fd);
        close_writer();
    }
    void write(const std::string& bytes) const {
        ASSERT_EQ(::write(write_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void close_writer() {
        if (write_fd >= 0) ::close(write_fd);
        write_fd = -1;
    }
    int read_fd = -1;
    int write_fd = -1;
};

std::vector<InputAction> drain(InputReceiver& rx) {
    std::vector<InputAction> actions;
    while (auto action = rx.try_recv()) actions.push_back(*action);
    return actions;
}

struct SequenceCase {
    const char* name;
    std::vector<Record> records;
    std::vector<InputAction> expected;
};

class GamepadSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(GamepadSequence, SendsTheActionsOfTheRecords) {
    const SequenceCase& c = GetParam();
    auto [tx, rx] = make_unbounded_channel<InputAction>();
    Pipe pipe;
    GamepadState state;
    const int fds[] = {pipe.read_fd};
    // At most 16 records per pass: write in chunks so every record is read.
    for (size_t first = 0; first < c.records.size(); first += 16) {
        const size_t last = std::min(first + 16, c.records.size());
        pipe.write(record_bytes({c.records.begin() + static_cast<long>(first), c.records.begin() + static_cast<long>(last)}));
        EXPECT_TRUE(gamepad_pass(fds, state, tx));
    }
    EXPECT_FALSE(gamepad_pass(fds, state, tx));  // nothing left: an empty pass
    EXPECT_EQ(drain(rx), c.expected);
}

constexpr uint16_t kKey = EV_KEY;
constexpr uint16_t kAbs = EV_ABS;

INSTANTIATE_TEST_SUITE_P(
    GamepadRecords, GamepadSequence,
    ::testing::Values(
        SequenceCase{"PressRepeatRelease", {{kKey, 103, 1}, {kKey, 103, 2}, {kKey, 103, 2}, {kKey, 103, 0}}, {Up, Up, Up}},
        SequenceCase{"EveryMappedButton",
                     {{kKey, 108, 1}, {kKey, 105, 1}, {kKey, 106, 1}, {kKey, 305, 1}, {kKey, 1, 1}, {kKey, 304, 1},
                      {kKey, 308, 1}, {kKey, 307, 1}, {kKey, 310, 1}, {kKey, 311, 1}, {kKey, 114, 1}, {kKey, 312, 1},
                      {kKey, 115, 1}, {kKey, 313, 1}, {kKey, 316, 1}},
                     {Down, Left, Right, Confirm, Cancel, Cancel, Search, ToggleDrawer, PrevTab, NextTab, VolumeDown,
                      VolumeDown, VolumeUp, VolumeUp, Exit}},
        SequenceCase{"UnmappedCodesAndTypes",
                     {{kKey, 306, 1}, {kKey, 309, 1}, {kKey, 999, 1}, {kKey, 0, 1}, {EV_SYN, 0, 0}, {EV_MSC, 4, 1},
                      {EV_REL, 0, 1}, {kAbs, 0, -1}, {kAbs, 1, 1}, {kKey, 103, 7}},
                     {}},
        SequenceCase{"SelectThenStartExits",
                     {{kKey, 314, 1}, {kKey, 315, 1}, {kKey, 315, 2}, {kKey, 314, 2}, {kKey, 103, 0}, {kKey, 999, 1},
                      {kKey, 315, 0}, {kKey, 315, 0}, {kKey, 103, 1}},
                     {ToggleEq, Exit, Exit, Exit, Exit, Exit, Up}},
        SequenceCase{"StartThenSelectExits",
                     {{kKey, 315, 1}, {kKey, 314, 1}, {kKey, 314, 0}, {kKey, 315, 2}},
                     {TogglePlayPause, Exit, TogglePlayPause}},
        SequenceCase{"HatYOncePerDirection",
                     {{kAbs, ABS_HAT0Y, -1}, {kAbs, ABS_HAT0Y, -1}, {kAbs, ABS_HAT0Y, 0}, {kAbs, ABS_HAT0Y, 0},
                      {kAbs, ABS_HAT0Y, -1}, {kAbs, ABS_HAT0Y, 1}, {kAbs, ABS_HAT0Y, 1}},
                     {Up, Up, Down}},
        SequenceCase{"HatXAndOddValues",
                     {{kAbs, ABS_HAT0X, 1}, {kAbs, ABS_HAT0X, -1}, {kAbs, ABS_HAT0X, 5}, {kAbs, ABS_HAT0X, -1},
                      {kAbs, ABS_HAT0Y, 1}},
                     {Right, Left, Left, Down}},
        SequenceCase{"MoreThanOneReadOfRecords",
                     std::vector<Record>(20, Record{kKey, 103, 1}), std::vector<InputAction>(20, Up)}),
    test::case_name);

TEST(GamepadPass, PartialRecordsAreDroppedWholeRecordsKept) {
    auto [tx, rx] = make_unbounded_channel<InputAction>();
    Pipe pipe;
    GamepadState state;
    const int fds[] = {pipe.read_fd};

    // One record and six bytes of the next: the fragment goes with the read.
    const std::string two = record_bytes({{EV_KEY, 103, 1}, {EV_KEY, 108, 1}});
    pipe.write(two.substr(0, sizeof(input_event) + 6));
    EXPECT_TRUE(gamepad_pass(fds, state, tx));
    EXPECT_EQ(drain(rx), std::vector<InputAction>{Up});

    // Less than one record contributes nothing and counts as an empty pass.
    pipe.write(two.substr(0, 10));
    EXPECT_FALSE(gamepad_pass(fds, state, tx));
    EXPECT_TRUE(drain(rx).empty());

    // The next whole record is read as it was written.
    pipe.write(record_bytes({{EV_KEY, 305, 1}}));
    EXPECT_TRUE(gamepad_pass(fds, state, tx));
    EXPECT_EQ(drain(rx), std::vector<InputAction>{Confirm});
}

TEST(GamepadPass, ButtonsHeldOnDifferentDevicesCountTogether) {
    auto [tx, rx] = make_unbounded_channel<InputAction>();
    Pipe first, second;
    GamepadState state;
    const int fds[] = {first.read_fd, second.read_fd};
    first.write(record_bytes({{EV_KEY, 314, 1}}));
    second.write(record_bytes({{EV_KEY, 315, 1}}));
    EXPECT_TRUE(gamepad_pass(fds, state, tx));
    EXPECT_EQ(drain(rx), (std::vector<InputAction>{ToggleEq, Exit}));
}

TEST(GamepadPass, VanishedAndBrokenDevicesGiveNothing) {
    auto [tx, rx] = make_unbounded_channel<InputAction>();
    Pipe gone, alive;
    gone.close_writer();  // the device went away: reads give end of file
    int closed_fd = ::dup(alive.read_fd);
    ::close(closed_fd);   // a descriptor that no longer exists: reads fail
    GamepadState state;
    const int fds[] = {gone.read_fd, closed_fd, alive.read_fd};
    EXPECT_FALSE(gamepad_pass(fds, state, tx));
    alive.write(record_bytes({{EV_KEY, 106, 1}}));
    EXPECT_TRUE(gamepad_pass(fds, state, tx));
    EXPECT_EQ(drain(rx), std::vector<InputAction>{Right});
}

TEST(GamepadPass, GoesOnWhenTheReceiverIsGone) {
    auto [tx, rx] = make_unbounded_channel<InputAction>();
    rx.close();
    Pipe pipe;
    GamepadState state;
    const int fds[] = {pipe.read_fd};
    pipe.write(record_bytes({{EV_KEY, 103, 1}, {EV_KEY, 314, 1}}));
    EXPECT_TRUE(gamepad_pass(fds, state, tx));
    EXPECT_TRUE(state.select_held);  // the second record was still handled
}

TEST(GamepadPass, PendingInputIsDiscarded) {
    auto [tx, rx] = make_unbounded_channel<InputAction>();
    Pipe first, second;
    // More than one read's worth, so the discard has to read until nothing is left.
    first.write(record_bytes(std::vector<Record>(40, Record{EV_KEY, 305, 1})));
    second.write(record_bytes({{EV_KEY, 316, 1}}));
    const int fds[] = {first.read_fd, second.read_fd};
    discard_pending_input(fds);
    GamepadState state;
    EXPECT_FALSE(gamepad_pass(fds, state, tx));
    EXPECT_TRUE(drain(rx).empty());
}

TEST(EvdevInputLoop, NoDeviceLogsTheFallBackAndEnds) {
    test::TempDir dir;
    auto [tx, rx] = make_unbounded_channel<InputAction>();
    ::testing::internal::CaptureStderr();
    evdev_input_loop(tx, dir / "event", system_monotonic_clock());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[Input] No /dev/input/event* devices found. Falling back to terminal input.\n");
}

TEST(EvdevInputLoop, ReadsOpenedDevicesUntilStopped) {
    test::TempDir dir;
    const std::string fifo = dir / "event3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto [tx, rx] = make_unbounded_channel<InputAction>();

    ::testing::internal::CaptureStderr();
    std::vector<InputAction> got;
    {
        std::jthread loop([&, tx = tx](std::stop_token stop) {
            evdev_input_loop(tx, dir / "event", system_monotonic_clock(), stop);
        });
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the loop to open it
        ASSERT_GE(writer, 0);
        const std::string press = record_bytes({{EV_KEY, 103, 1}, {EV_SYN, 0, 0}});
        // Presses made before the loop finished discarding are lost by design: press until one lands.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (got.empty() && std::chrono::steady_clock::now() < deadline) {
            ASSERT_EQ(::write(writer, press.data(), press.size()), static_cast<ssize_t>(press.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            got = drain(rx);
        }
        ASSERT_FALSE(got.empty());
        // A device that goes away leaves the loop polling, neither ended nor stuck: a device that
        // comes back is read again.
        ::close(writer);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int again = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(again, 0);
        const std::string right = record_bytes({{EV_KEY, 106, 1}});
        ASSERT_EQ(::write(again, right.data(), right.size()), static_cast<ssize_t>(right.size()));
        std::vector<InputAction> later;
        while (later.empty() && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            later = drain(rx);
        }
        EXPECT_EQ(later, std::vector<InputAction>{Right});
        ::close(again);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (InputAction action : got) EXPECT_EQ(action, Up);
    EXPECT_EQ(err, "[Input] Opened input device: " + fifo + "\n");
}

}  // namespace
}  // namespace wavelark
