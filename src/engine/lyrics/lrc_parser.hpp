#pragma once
// LRC text to a lyrics list: lenient, reads only the first time tag of each line.
#include <string_view>
#include <vector>

#include "records/lyric_line.hpp"

namespace wavelark {

// Never fails; unreadable lines are skipped. The result is sorted by start time.
std::vector<LyricLine> parse_lrc(std::string_view text);

// Stable ascending sort by start_ms: lines with equal times keep their order.
void sort_lyric_lines(std::vector<LyricLine>& lines);

}  // namespace wavelark
