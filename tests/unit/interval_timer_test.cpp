// The frame timer on a stepped clock: its schedule, and the catch-up after a late frame.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

#include "platform/os/interval_timer.hpp"
#include "support/case_name.hpp"
#include "support/fake_system.hpp"

namespace wavelark {
namespace {

using std::chrono::milliseconds;
using test::Call;
using test::slept;

constexpr milliseconds kPeriod{16};

struct CatchUpCase {
    const char* name;
    milliseconds before_first;  // from making the timer to its first tick
    milliseconds frame;         // the work of the frame after the first tick
    int back_to_back;           // ticks that then complete without waiting
    milliseconds then_waits;    // the wait of the tick after those
};

void PrintTo(const CatchUpCase& c, std::ostream* os) { *os << c.name; }

class FrameTimerCatchUp : public ::testing::TestWithParam<CatchUpCase> {};

TEST_P(FrameTimerCatchUp, LateTicksFireBackToBackUntilTheScheduleIsKept) {
    const CatchUpCase& c = GetParam();
    test::FakeSystem system;
    IntervalTimer timer(system.clock, kPeriod);
    system.advance(c.before_first);
    const auto first = system.now();
    timer.tick();
    EXPECT_TRUE(system.log().empty()) << "the first tick completes at once";
    EXPECT_EQ(system.now(), first);

    system.advance(c.frame);
    const auto late = system.now();
    int back_to_back = 0;
    for (timer.tick(); system.log().empty() && back_to_back < 100; timer.tick()) ++back_to_back;
    EXPECT_EQ(back_to_back, c.back_to_back);
    EXPECT_EQ(system.log(), std::vector<Call>{slept(c.then_waits)});
    // The ticks without a wait left the clock where the late frame had put it, and the wait ended
    // on the schedule: the first tick's instant plus whole periods.
    EXPECT_EQ(system.now(), late + c.then_waits);
    EXPECT_EQ((system.now() - first) % kPeriod, milliseconds(0));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTimerCatchUp,
    ::testing::Values(CatchUpCase{"FrameWithinItsPeriod", milliseconds(0), milliseconds(10), 0, milliseconds(6)},
                      CatchUpCase{"IdleFrame", milliseconds(0), milliseconds(0), 0, milliseconds(16)},
                      CatchUpCase{"FrameOfExactlyOnePeriod", milliseconds(0), milliseconds(16), 1, milliseconds(16)},
                      CatchUpCase{"FrameLateBy50", milliseconds(0), milliseconds(50), 3, milliseconds(14)},
                      CatchUpCase{"FrameLateBy100", milliseconds(0), milliseconds(100), 6, milliseconds(12)},
                      // The schedule starts at the first tick: the time before it is not caught up.
                      CatchUpCase{"TimerMadeASecondEarly", milliseconds(1000), milliseconds(10), 0, milliseconds(6)}),
    test::case_name);

TEST(FrameTimer, OnTimeFramesWaitOnePeriodEach) {
    test::FakeSystem system;
    IntervalTimer timer(system.clock, kPeriod);
    for (int i = 0; i < 4; ++i) timer.tick();
    EXPECT_EQ(system.log(), (std::vector<Call>{slept(kPeriod), slept(kPeriod), slept(kPeriod)}));
}

}  // namespace
}  // namespace wavelark
