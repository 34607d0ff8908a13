#include "platform/process.hpp"
#include "support/case_name.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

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
    auto result = run_process({"/bin/sh", "-c", c.script}, c.timeout, nullptr, c.max_output);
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
    auto result = run_process({"/bin/sh", "-c", "exec /bin/sleep 30"}, 0ms, &cancel);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(result->timed_out);
    EXPECT_TRUE(WIFSIGNALED(result->status));
}

TEST(WaitUnlessCancelled, ReturnsTheExitStatus) {
    auto child = spawn_process({"/bin/sh", "-c", "exit 7"});
    ASSERT_TRUE(child) << child.error().message;
    auto status = wait_unless_cancelled(*child, nullptr, SIGTERM);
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
    auto status = wait_unless_cancelled(*child, &cancel, SIGTERM);
    ASSERT_TRUE(status) << status.error().message;
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
}

}  // namespace
}  // namespace wavelark
