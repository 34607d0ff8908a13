/*
 * Checks the retry schedule for covers that failed to load: each URL's failure count sets a wait
 * that doubles per failure up to a cap, and a success forgets the count.
 */
#include "engine/cover_art/cover_retry.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace wavelark {
namespace {

using std::chrono::seconds;

TEST(CoverRetry, WaitDoublesFromTwoSecondsAndStopsAtFiveMinutes) {
    struct Case {
        uint32_t failures;
        seconds wait;
    };
    // Nine failures would give 512 s, so the 300 s cap takes over; UINT32_MAX shows that a huge
    // count gives the cap and not an overflowed wait.
    const Case cases[] = {{1, seconds(2)},   {2, seconds(4)},   {3, seconds(8)},         {8, seconds(256)},
                          {9, seconds(300)}, {40, seconds(300)}, {UINT32_MAX, seconds(300)}};
    for (const auto& c : cases) EXPECT_EQ(cover_retry_wait(c.failures), c.wait) << c.failures;
}

TEST(CoverRetry, ALoadedCoverStartsAgainFromTheShortestWait) {
    CoverRetries retries;
    const MonotonicClock::Instant t0{};
    for (int i = 0; i < 3; ++i) note_cover_failed(retries, "u", t0);
    // Three failures give 8 s, so the URL is still waiting at 7 s and free at exactly 8 s; a URL
    // with no failures does not wait.
    EXPECT_TRUE(cover_waiting(retries, "u", t0 + seconds(7)));
    EXPECT_FALSE(cover_waiting(retries, "u", t0 + seconds(8)));
    EXPECT_FALSE(cover_waiting(retries, "other", t0));

    note_cover_loaded(retries, "u");
    EXPECT_FALSE(cover_waiting(retries, "u", t0));
    note_cover_failed(retries, "u", t0);
    EXPECT_TRUE(cover_waiting(retries, "u", t0 + seconds(1)));
    EXPECT_FALSE(cover_waiting(retries, "u", t0 + seconds(2)));
}

}  // namespace
}  // namespace wavelark
