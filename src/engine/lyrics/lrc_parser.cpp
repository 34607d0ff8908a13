/*
 * Parses LRC lyric text into timed lines. parse_lrc splits the text at newlines, and parse_line
 * keeps each line that begins with a readable time tag. The kept lines are sorted by start time,
 * and each then ends at the next line's start, capped at 8 s, or 4 s after its start if it is the
 * last.
 */
#include "engine/lyrics/lrc_parser.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/formats/text.hpp"

namespace wavelark {
namespace {

constexpr uint32_t kMaxLineMs = 8000;
constexpr uint32_t kLastLineMs = 4000;
constexpr std::string_view kNoWords = "♪ ♪ ♪";

// An optional single "+", then ASCII digits only, at most 4294967295.
std::optional<uint32_t> parse_number(std::string_view text) {
    // A leading "+" is accepted, but "-", spaces and empty text are not; the bound is checked
    // after every digit, so a long digit string fails before the 64-bit value could overflow.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

// Digits after the dot become milliseconds by place: "5" gives 500, "25" gives 250, "1234" gives
// 123, since only the first three characters are read and the rest are not checked.
std::optional<uint32_t> parse_fraction_ms(std::string_view fraction) {
    switch (fraction.size()) {
        case 0:
            return std::nullopt;
        case 1:
            if (auto n = parse_number(fraction)) return *n * 100;
            return std::nullopt;
        case 2:
            if (auto n = parse_number(fraction)) return *n * 10;
            return std::nullopt;
        default:
            return parse_number(fraction.substr(0, 3));
    }
}

// "mm:ss", "mm:ss.f", "mm:ss.ff", "mm:ss.fff..."; parts after the second ":" are ignored.
std::optional<uint32_t> parse_time_tag(std::string_view tag) {
    // Example: "01:23.45" gives 1 min, 23 s and 450 ms, so 83450; a metadata tag such as "ar:..."
    // fails on its minutes, and its line is skipped.
    const size_t first_colon = tag.find(':');
    if (first_colon == std::string_view::npos) return std::nullopt;
    std::string_view rest = tag.substr(first_colon + 1);
    const std::string_view seconds_part = trim_unicode(rest.substr(0, rest.find(':')));
    const auto minutes = parse_number(trim_unicode(tag.substr(0, first_colon)));
    if (!minutes) return std::nullopt;

    std::string_view seconds_text = seconds_part;
    uint32_t fraction_ms = 0;
    if (const size_t dot = seconds_part.find('.'); dot != std::string_view::npos) {
        seconds_text = seconds_part.substr(0, dot);
        const auto fraction = parse_fraction_ms(seconds_part.substr(dot + 1));
        if (!fraction) return std::nullopt;
        fraction_ms = *fraction;
    }
    const auto seconds = parse_number(seconds_text);
    if (!seconds) return std::nullopt;
    // Unsigned 32-bit arithmetic: a huge minutes value wraps around.
    return static_cast<uint32_t>(*minutes * 60000u + *seconds * 1000u + fraction_ms);
}

std::optional<LyricLine> parse_line(std::string_view raw) {
    const std::string_view line = trim_unicode(raw);
    // Only the first tag is read: "[00:05.00][01:10.00]la" starts at 5000 and keeps the text
    // "[01:10.00]la".
    if (line.empty() || line.front() != '[') return std::nullopt;
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const auto start = parse_time_tag(line.substr(1, close - 1));
    if (!start) return std::nullopt;
    std::string_view words = trim_unicode(line.substr(close + 1));
    LyricLine result;
    // A tag with no words still yields a line with the placeholder text, so its start still ends
    // the line before it.
    result.text = std::string(words.empty() ? kNoWords : words);
    result.start_ms = *start;
    return result;
}

}  // namespace

void sort_lyric_lines(std::vector<LyricLine>& lines) {
    // Lyrics are short and mostly in order already: insertion sort is cheapest there.
    if (lines.size() < 20) {
        for (size_t i = 1; i < lines.size(); ++i) {
            LyricLine moving = std::move(lines[i]);
            size_t j = i;
            // The strict comparison stops at equal times, so those lines keep their input order,
            // as stable_sort does on the other branch.
            while (j > 0 && lines[j - 1].start_ms > moving.start_ms) {
                lines[j] = std::move(lines[j - 1]);
                --j;
            }
            lines[j] = std::move(moving);
        }
        return;
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LyricLine& a, const LyricLine& b) { return a.start_ms < b.start_ms; });
}

std::vector<LyricLine> parse_lrc(std::string_view text) {
    std::vector<LyricLine> lines;
    size_t pos = 0;
    // The <= also parses a last segment that has no trailing newline; a trailing newline or empty
    // text only adds an empty segment, which parse_line rejects.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        if (auto line = parse_line(text.substr(pos, end - pos))) lines.push_back(std::move(*line));
        pos = end + 1;
    }
    sort_lyric_lines(lines);
    for (size_t i = 0; i < lines.size(); ++i) {
        const uint32_t start = lines[i].start_ms;
        // Sorting makes the subtraction non-negative: starts 14200 and 19800 give 5600 ms, a 20 s
        // gap is cut to 8000, and the last line gets 4000.
        const uint32_t length = i + 1 < lines.size() ? std::min(lines[i + 1].start_ms - start, kMaxLineMs) : kLastLineMs;
        lines[i].end_ms = start + length;  // wraps like the start time does
    }
    return lines;
}

}  // namespace wavelark
