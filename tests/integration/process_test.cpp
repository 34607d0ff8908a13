#include "platform/os/process.hpp"
#include "platform/os/tool_runner.hpp"
#include "support/case_name.hpp"
#include "support/fake_system.hpp"
#include "support/process_scan.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

namespace wavelark {
namespace {

using namespace std::chrono_literals;

struct RunCase {
    const char* name;
    const char* script;
    std::chrono::milliseconds timeout;
    size_t max_output;
    int exit_code;  // -1: the child was ended by a signal
    const char* out;
    const char* err;
    bool timed_out;
    bool too_large;
};

class RunProcessTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunProcessTest, CapturesAndBoundsTheChild) {
    const RunCase& c = GetParam();
    auto result = run_process({"/bin/sh", "-c", c.script}, *system_monotonic_clock(), c.timeout, nullptr, c.max_output);
    ASSERT_TRUE(result) << result.error().message;
    if (c.exit_code >= 0) {
        ASSERT_TRUE(WIFEXITED(result->status));
        EXPECT_EQ(WEXITSTATUS(result->status), c.exit_code);
    } else {
        EXPECT_TRUE(WIFSIGNALED(result->status));
    }
    if (!c.too_large) {
        EXPECT_EQ(result->out, c.out);
        EXPECT_EQ(result->err, c.err);
    }
    EXPECT_EQ(result->timed_out, c.timed_out);
    EXPECT_EQ(result->too_large, c.too_large);
    EXPECT_LE(result->out.size(), c.max_output);
}

constexpr size_t kLots = 1u << 20;

INSTANTIATE_TEST_SUITE_P(
    Table, RunProcessTest,
    ::testing::Values(RunCase{"both_streams", "printf out; printf err >&2; exit 3", 0ms, kLots, 3, "out", "err", false, false},
                      RunCase{"success", "printf 'a\\nb\\n'", 10s, kLots, 0, "a\nb\n", "", false, false},
                      RunCase{"past_its_time", "printf early; exec /bin/sleep 30", 1s, kLots, -1, "early", "", true, false},
                      RunCase{"endless_output", "exec /usr/bin/yes", 0ms, 4096, -1, "", "", false, true},
                      RunCase{"output_at_the_cap", "printf 1234", 0ms, 4, 0, "1234", "", false, false}),
    test::case_name);

TEST(RunProcess, CancelledTokenEndsTheChild) {
    CancelToken cancel;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(100ms);
        cancel.cancel();
    });
    auto result = run_process({"/bin/sh", "-c", "exec /bin/sleep 30"}, *system_monotonic_clock(), 0ms, &cancel);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(result->timed_out);
    EXPECT_TRUE(WIFSIGNALED(result->status));
}

TEST(WaitUnlessCancelled, ReturnsTheExitStatus) {
    auto child = spawn_process({"/bin/sh", "-c", "exit 7"});
    ASSERT_TRUE(child) << child.error().message;
    auto status = wait_unless_cancelled(*child, *system_monotonic_clock(), nullptr, SIGTERM);
    ASSERT_TRUE(status) << status.error().message;
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 7);
}

TEST(WaitUnlessCancelled, SendsTheSignalOnceCancelled) {
    CancelToken cancel;
    auto child = spawn_process({"/bin/sh", "-c", "exec /bin/sleep 30"});
    ASSERT_TRUE(child) << child.error().message;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(100ms);
        cancel.cancel();
    });
    auto status = wait_unless_cancelled(*child, *system_monotonic_clock(), &cancel, SIGTERM);
    ASSERT_TRUE(status) << status.error().message;
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
}

// Children that do not end when the caller stops waiting, and one that ends at once. Each sleep has
// a length of its own, by which its process is found in /proc.
struct StuckCase {
    const char* name;
    const char* script;
    const char* sleeps;  // the sleep's argument, twice for a case with two sleeps
    bool ends_by_itself;
};

const StuckCase kStuckChildren[] = {
    {"closes_its_output_early", "exec >&- 2>&-; exec /bin/sleep 600.11", "600.11", false},
    {"ignores_sigterm", "trap '' TERM; exec /bin/sleep 600.12", "600.12", false},
    {"never_exits", "printf started; exec /bin/sleep 600.13", "600.13", false},
    {"leaves_a_grandchild_behind", "/bin/sleep 600.14 & exec /bin/sleep 600.14", "600.14", false},
    {"exits_at_once", "exit 0", "", true},
};

void PrintTo(const StuckCase& c, std::ostream* out) { *out << c.name; }

enum class Bound { Limit, Cancel };

constexpr auto kBound = 300ms;
// Generous beside the bound: the failure this guards against is a wait of ten minutes.
constexpr auto kMargin = 3s;

using BoundCase = std::tuple<StuckCase, Bound>;

std::string bound_case_name(const ::testing::TestParamInfo<BoundCase>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == Bound::Limit ? "_by_limit" : "_by_cancel");
}

// Cancels the token `kBound` after it is made, when the case is bounded by a cancel.
class CancelLater {
public:
    explicit CancelLater(Bound bound) {
        if (bound == Bound::Cancel) canceller_ = std::jthread([this] {
            std::this_thread::sleep_for(kBound);
            token.cancel();
        });
    }
    CancelToken token;

private:
    std::jthread canceller_;
};

void expect_nothing_left(const StuckCase& c) {
    if (*c.sleeps != '\0') {
        // A grandchild is killed with its group but reaped by the namespace's init, a moment later.
        const auto deadline = std::chrono::steady_clock::now() + kMargin;
        while (!test::processes_with_argument(c.sleeps).empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(test::processes_with_argument(c.sleeps).empty()) << c.sleeps;
    }
    EXPECT_TRUE(test::children_of_this_process().empty());
}

class RunProcessBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(RunProcessBounds, ReturnsWithinTheBoundAndLeavesNoProcess) {
    const auto& [c, bound] = GetParam();
    CancelLater cancel(bound);
    const auto started = std::chrono::steady_clock::now();
    auto result = run_process({"/bin/sh", "-c", c.script}, *system_monotonic_clock(), bound == Bound::Limit ? kBound : 0ms, &cancel.token);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_LT(took, kBound + kMargin);
    EXPECT_EQ(result->timed_out, !c.ends_by_itself);
    if (c.ends_by_itself) {
        EXPECT_TRUE(exited_successfully(result->status)) << result->status;
    } else {
        EXPECT_TRUE(WIFSIGNALED(result->status) && WTERMSIG(result->status) == SIGKILL) << result->status;
    }
    expect_nothing_left(c);
}

INSTANTIATE_TEST_SUITE_P(Table, RunProcessBounds,
                         ::testing::Combine(::testing::ValuesIn(kStuckChildren),
                                            ::testing::Values(Bound::Limit, Bound::Cancel)),
                         bound_case_name);

// A wait for a started child has no limit of its own: the cancel bounds it. The child gets the
// caller's signal first, then SIGKILL with its group when it does not end by that.
class WaitUnlessCancelledBounds : public ::testing::TestWithParam<StuckCase> {};

TEST_P(WaitUnlessCancelledBounds, ReturnsSoonAfterTheCancelAndLeavesNoProcess) {
    const StuckCase& c = GetParam();
    auto child = spawn_process({"/bin/sh", "-c", c.script},
                               SpawnOptions{.stdin_mode = Stdio::Null, .stdout_mode = Stdio::Pipe,
                                            .stderr_mode = Stdio::Pipe, .new_process_group = true});
    ASSERT_TRUE(child) << child.error().message;
    CancelLater cancel(Bound::Cancel);
    const auto started = std::chrono::steady_clock::now();
    auto status = wait_unless_cancelled(*child, *system_monotonic_clock(), &cancel.token, SIGTERM);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_LT(took, kBound + kMargin);
    if (c.ends_by_itself) {
        EXPECT_TRUE(exited_successfully(*status)) << *status;
    } else {
        EXPECT_TRUE(WIFSIGNALED(*status)) << *status;
    }
    child->close_pipes();
    expect_nothing_left(c);
}

INSTANTIATE_TEST_SUITE_P(Table, WaitUnlessCancelledBounds, ::testing::ValuesIn(kStuckChildren), test::case_name);

// The device's tools run on the frame thread: a stuck one is killed with what it started, the fact
// is logged, and the caller goes on.
TEST(RunQuietly, AStuckToolIsKilledAtItsLimitAndLogged) {
    const StuckCase stuck{"stuck_tool", "trap '' TERM; /bin/sleep 600.21 & exec /bin/sleep 600.21", "600.21", false};
    ::testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(run_quietly(*process_tool_runner(), "/bin/sh", {"-c", stuck.script}));
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_GE(took, kQuietToolLimit);
    EXPECT_LT(took, kQuietToolLimit + kMargin);
    EXPECT_EQ(log, "[Tools] /bin/sh did not end within 3000 ms and was killed\n");
    expect_nothing_left(stuck);
}

TEST(RunQuietly, AToolThatEndsIsNotLogged) {
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(run_quietly(*process_tool_runner(), "/bin/sh", {"-c", "printf out; printf err >&2; exit 3"}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(run_quietly(*process_tool_runner(), "/nonexistent/tool", {}));
}

// The bounds are kept on the clock handed in: on a test clock, which moves only when waited on, a
// child that never ends is killed once that clock has moved by exactly the bound, with no real wait.
struct NeverEnding {
    const char* name;
    const char* script;
};

void PrintTo(const NeverEnding& c, std::ostream* out) { *out << c.name; }

const NeverEnding kNeverEnding[] = {
    {"output_open", "exec /bin/sleep 600.31"},
    {"output_closed", "exec >&- 2>&-; exec /bin/sleep 600.32"},
};

class RunProcessOnATestClock : public ::testing::TestWithParam<NeverEnding> {};

TEST_P(RunProcessOnATestClock, TheLimitPassesOnThatClock) {
    test::FakeSystem system;
    const auto started = system.now();
    auto result = run_process({"/bin/sh", "-c", GetParam().script}, *system.clock, 5s);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(result->timed_out);
    EXPECT_TRUE(WIFSIGNALED(result->status) && WTERMSIG(result->status) == SIGKILL) << result->status;
    EXPECT_EQ(system.now() - started, 5s);
    EXPECT_TRUE(test::children_of_this_process().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, RunProcessOnATestClock, ::testing::ValuesIn(kNeverEnding), test::case_name);

TEST(RunQuietly, AStuckToolOnATestClockIsKilledWhenThatClockPassesItsLimit) {
    test::FakeSystem system;
    const auto started = system.now();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(run_quietly(*process_tool_runner(system.clock), "/bin/sh", {"-c", "exec /bin/sleep 600.33"}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Tools] /bin/sh did not end within 3000 ms and was killed\n");
    EXPECT_EQ(system.now() - started, kQuietToolLimit);
    EXPECT_TRUE(test::children_of_this_process().empty());
}

// A cancelled wait gives the child that ignores the caller's signal its grace on the clock handed in.
TEST(WaitUnlessCancelled, TheGraceBeforeSigkillPassesOnTheClock) {
    auto child = spawn_process({"/bin/sh", "-c", "trap '' TERM; printf ready; exec /bin/sleep 600.34"},
                               SpawnOptions{.stdin_mode = Stdio::Null, .stdout_mode = Stdio::Pipe,
                                            .stderr_mode = Stdio::Null, .new_process_group = true});
    ASSERT_TRUE(child) << child.error().message;
    char ready[5];
    ASSERT_EQ(::read(child->stdout_fd(), ready, sizeof ready), 5);  // SIGTERM is ignored from here on
    CancelToken cancel;
    cancel.cancel();
    test::FakeSystem system;
    const auto started = system.now();
    auto status = wait_unless_cancelled(*child, *system.clock, &cancel, SIGTERM);
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
    EXPECT_EQ(system.now() - started, 300ms);
    child->close_pipes();
    EXPECT_TRUE(test::children_of_this_process().empty());
}

}  // namespace
}  // namespace wavelark
