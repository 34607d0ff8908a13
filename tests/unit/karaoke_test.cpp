// The karaoke clock, the choice of the current lyric line and the scroll easing.
#include <gtest/gtest.h>

#include <memory>

#include "ui/karaoke.hpp"

namespace wavelark {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One row of the clock table: which instants the player holds, given as milliseconds before the
// test's fixed now, and the clock reading expected from them.
struct ClockCase {
    const char* name;
    bool started;
    int64_t started_ago_ms;
    bool paused;
    bool has_paused_at;
    int64_t paused_ago_ms;
    uint32_t paused_secs;
    uint32_t offset_secs;
    // position_secs is read only when there is no start instant, or when a pause has no pause
    // instant, as in the first two rows.
    uint32_t position_secs;
    uint32_t expected_ms;
};

TEST(KaraokeClock, ReadsThePlayersInstants) {
    // Traced: "paused stands at the pause" runs 10000 − 4000 = 6000 ms until the pause, less 2000
    // held, plus the 30000 offset, giving 34000. Where held time exceeds elapsed time the
    // difference stops at zero before the offset is added, so 3000 − 5000 plus 12000 gives 12000.
    const ClockCase cases[] = {
        {"not started", false, 0, false, false, 0, 0, 0, 42, 42000},
        {"paused without instant", true, 9000, true, false, 0, 0, 0, 17, 17000},
        {"paused stands at the pause", true, 10000, true, true, 4000, 2, 30, 99, 34000},
        {"playing", true, 10500, false, false, 0, 3, 0, 0, 7500},
        {"playing after an offset restart", true, 2250, false, false, 0, 0, 95, 0, 97250},
        {"whole milliseconds", true, 1234, false, false, 0, 0, 0, 0, 1234},
        {"paused longer than played", true, 3000, false, false, 0, 5, 12, 0, 12000},
        {"start in the future", true, -5000, false, false, 0, 0, 7, 0, 7000},
        {"paused, more held than elapsed", true, 5000, true, true, 4000, 3, 1, 0, 1000},
    };
    // Ten hours past the clock's zero keeps every instant built below after that zero.
    const auto now = Clock::time_point{} + std::chrono::hours(10);
    for (const auto& c : cases) {
        PlayerView player;
        // The extra 700 µs shows that the clock drops partial milliseconds: 1234.7 ms elapsed
        // reads as 1234.
        if (c.started) player.started_at = now - milliseconds(c.started_ago_ms) - std::chrono::microseconds(700);
        player.is_paused = c.paused;
        if (c.has_paused_at) player.paused_at = now - milliseconds(c.paused_ago_ms);
        player.paused_secs = c.paused_secs;
        player.start_offset_secs = c.offset_secs;
        player.position_secs = c.position_secs;
        EXPECT_EQ(karaoke_clock_ms(player, now), c.expected_ms) << c.name;
    }
}

struct LineCase {
    uint32_t clock;
    size_t index;
    float fraction;
};

TEST(KaraokeLine, PicksTheLineHoldingTheClock) {
    // Lines: [1000, 3000), [3000, 5000), [6000, 8000) with a gap at 5000..6000, last [9000, 8500).
    const std::vector<LyricLine> lines = {
        {"a", 1000, 3000}, {"b", 3000, 5000}, {"c", 6000, 8000}, {"d", 9000, 8500}};
    // The fraction is elapsed time over line length: 4500 is 1500 ms into the 2000 ms of "b",
    // giving 0.75. 9001 against the 1 ms length of "d" gives 1.0, and later clocks stay at 1.0.
    const LineCase cases[] = {
        {0, 0, 0.0f},        // before the first line: first, unsung
        {999, 0, 0.0f},
        {1000, 0, 0.0f},     // at its start
        {2000, 0, 0.5f},
        {3000, 1, 0.0f},     // end is exclusive
        {4500, 1, 0.75f},
        {5500, 0, 0.0f},     // in a gap: back to the first line
        {7999, 2, 0.9995f},
        {8700, 0, 0.0f},     // gap before the last line
        {9000, 3, 0.0f},     // last line, end below start: length counts as 1 ms
        {9001, 3, 1.0f},
        {60000, 3, 1.0f},    // long after: the last line, fully sung
    };
    for (const auto& c : cases) {
        const KaraokePosition p = current_lyric(lines, c.clock);
        EXPECT_EQ(p.index, c.index) << c.clock;
        EXPECT_FLOAT_EQ(p.fraction, c.fraction) << c.clock;
    }
    // An empty list gives index 0 rather than a sentinel, so the index alone doesn't show that a
    // line exists.
    EXPECT_EQ(current_lyric({}, 5000).index, 0u);
    const std::vector<LyricLine> ended = {{"x", 1000, 2000}, {"y", 3000, 4000}};
    // Once the clock passes the last start, the last line is chosen even beyond its end, unlike
    // the gap cases above.
    const KaraokePosition after = current_lyric(ended, 10000);
    EXPECT_EQ(after.index, 1u);
    EXPECT_FLOAT_EQ(after.fraction, 1.0f);
}

// The target is the line index times 56. Easing from 0 toward 3 × 56 = 168 moves 0.12 × 168 =
// 20.16, a scroll already at the target stays there, and 100 eased toward 0 becomes 88.
TEST(KaraokeScroll, EasesTwelvePercentOfTheDistancePerFrame) {
    EXPECT_FLOAT_EQ(eased_lyrics_scroll(0.0f, 3), 20.16f);
    EXPECT_FLOAT_EQ(eased_lyrics_scroll(168.0f, 3), 168.0f);
    EXPECT_FLOAT_EQ(eased_lyrics_scroll(100.0f, 0), 88.0f);
    float scroll = 0.0f;
    // After 100 frames the distance left is 280 × 0.88^100, about 0.0008, so the scroll has
    // settled on 5 × 56 = 280.
    for (int frame = 0; frame < 100; ++frame) scroll = eased_lyrics_scroll(scroll, 5);
    EXPECT_NEAR(scroll, 280.0f, 0.1f);
}

}  // namespace
}  // namespace wavelark
