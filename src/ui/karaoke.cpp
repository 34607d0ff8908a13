/*
 * Turns the player's start, pause and offset values into a playing clock in milliseconds, picks
 * the lyric line that clock falls in together with how much of it is sung, and eases the list's
 * scroll toward that line one frame at a time.
 */
#include "ui/karaoke.hpp"

#include <algorithm>
#include <chrono>

namespace wavelark {
namespace {

// Whole milliseconds since `instant`; an instant in the future counts as no time.
uint64_t elapsed_ms(PlayerView::Instant instant, PlayerView::Instant now) {
    // Keeps a negative duration from turning into a huge unsigned count.
    if (now <= instant) return 0;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - instant).count());
}

float line_fraction(const LyricLine& line, uint32_t clock_ms) {
    // Callers pass a clock at or past the line's start, so the unsigned difference does not wrap;
    // a line whose end is not after its start divides by 1.
    const uint32_t length = line.end_ms > line.start_ms ? line.end_ms - line.start_ms : 0;
    const float fraction = static_cast<float>(clock_ms - line.start_ms) / static_cast<float>(std::max(length, 1u));
    return std::min(fraction, 1.0f);
}

}  // namespace

uint32_t karaoke_clock_ms(const PlayerView& player, PlayerView::Instant now) {
    // Without a start instant, or paused without a pause instant, the clock falls back to the
    // whole seconds of position_secs.
    if (!player.started_at || (player.is_paused && !player.paused_at)) return player.position_secs * 1000u;
    const uint64_t since_start = elapsed_ms(*player.started_at, now);
    // Held time is the earlier pauses plus the current one so far; started 10 s ago with 2 s
    // paused before and 1 s paused now gives 7000 ms past start_offset_secs.
    uint64_t held = uint64_t{player.paused_secs} * 1000u;
    if (player.is_paused) held += elapsed_ms(*player.paused_at, now);
    const uint64_t played = since_start > held ? since_start - held : 0;
    return static_cast<uint32_t>(uint64_t{player.start_offset_secs} * 1000u + played);
}

KaraokePosition current_lyric(const std::vector<LyricLine>& lines, uint32_t clock_ms) {
    if (lines.empty() || clock_ms < lines.front().start_ms) return {};
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].start_ms <= clock_ms && clock_ms < lines[i].end_ms) return {i, line_fraction(lines[i], clock_ms)};
    }
    // In a gap between lines the loop finds nothing, so only a clock at or past the last line's
    // start gets the last line, and a gap gets the default.
    if (clock_ms >= lines.back().start_ms) return {lines.size() - 1, line_fraction(lines.back(), clock_ms)};
    return {};
}

float eased_lyrics_scroll(float scroll, size_t index) {
    return scroll + (static_cast<float>(index * kLyricLineSpacing) - scroll) * 0.12f;
}

}  // namespace wavelark
