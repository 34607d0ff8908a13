#pragma once
// The karaoke clock and the choice of the current lyric line.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/player_view.hpp"
#include "records/lyric_line.hpp"

namespace wavelark {

inline constexpr int kLyricLineSpacing = 56;
// The text size of the lines other than the current one; the current line's is at most this.
inline constexpr float kLyricPx = 17.0f;
inline constexpr float kCurrentLyricPx = 22.0f;

struct KaraokePosition {
    size_t index = 0;
    float fraction = 0.0f;  // how much of the current line is sung, 0 to 1
};

// The playing position in milliseconds as the player's instants give it at `now`.
uint32_t karaoke_clock_ms(const PlayerView& player, PlayerView::Instant now);
// The line that holds the clock, the last line once past it, or the first line before the
// first and in the gaps between lines.
KaraokePosition current_lyric(const std::vector<LyricLine>& lines, uint32_t clock_ms);
// One frame of easing of the scroll toward the current line.
float eased_lyrics_scroll(float scroll, size_t index);
// The baseline of line `line` of the list scrolled by `scroll`, around the panel's reference line.
inline int lyric_baseline(int centre, float scroll, size_t line) {
    return static_cast<int>(static_cast<float>(centre) - scroll + static_cast<float>(kLyricLineSpacing * line));
}

}  // namespace wavelark
