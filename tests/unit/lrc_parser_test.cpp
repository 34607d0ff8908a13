/*
 * Checks parse_lrc through a table of texts and the exact lines expected, then checks the stable
 * order of parse_lrc and sort_lyric_lines on longer lists. Only lines that start with a
 * minutes:seconds tag become lyric lines, and metadata, malformed, negative or overflowing tags
 * are dropped. Each line ends where the next sorted line starts, at most 8000 ms after its own
 * start, while the last line ends 4000 ms after its start, wrapping at the 32-bit limit. Lines
 * with equal starts keep the order of the text.
 */
#include "engine/lyrics/lrc_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.hpp"

namespace wavelark {
namespace {

// One table row: a name for the generated test, the LRC text, and the lines parse_lrc must return,
// compared whole including their end times.
struct LrcCase {
    std::string name;
    std::string text;
    std::vector<LyricLine> expected;
};

class LrcParserTest : public ::testing::TestWithParam<LrcCase> {};

TEST_P(LrcParserTest, ParsesAsExpected) {
    const LrcCase& c = GetParam();
    EXPECT_EQ(parse_lrc(c.text), c.expected);
}

// The text given to a tag with nothing after it.
const std::string kNotes = "♪ ♪ ♪";

// Traces: "[00:12.3]" reads one fraction digit as tenths (300 ms), "[00:12.345678]" keeps the
// first three digits (345), and "[+1:+2.+5]" gives 60000 + 2000 + 50. "[00:4294967.295]" starts at
// 4294967295, and its 4000 ms end wraps to 3999.
INSTANTIATE_TEST_SUITE_P(
    Cases, LrcParserTest,
    ::testing::Values(
        LrcCase{"Empty", "", {}},
        LrcCase{"NoValidLine", "hello\n[ar:Someone]\n[ti:Title]\n\n   \n", {}},
        LrcCase{"Simple", "[00:12.34]Hello", {{"Hello", 12340, 16340}}},
        LrcCase{"OneDigitFraction", "[00:12.3]a", {{"a", 12300, 16300}}},
        LrcCase{"LongFraction", "[00:12.345678]a", {{"a", 12345, 16345}}},
        LrcCase{"NoFraction", "[00:12]a", {{"a", 12000, 16000}}},
        LrcCase{"EmptyFractionSkipped", "[00:12.]a\n[00:01.00]b", {{"b", 1000, 5000}}},
        LrcCase{"EmptySecondsSkipped", "[00:.5]a", {}},
        LrcCase{"FractionalMinutesSkipped", "[1.5:20]a", {}},
        LrcCase{"MetadataSkipped", "[ar:Someone]\n[offset:+500]\n[00:01.00]x", {{"x", 1000, 5000}}},
        LrcCase{"ThirdPartIgnored", "[01:02:03]a", {{"a", 62000, 66000}}},
        LrcCase{"OnlyFirstTagRead", "[00:10.00][00:20.00]Chorus", {{"[00:20.00]Chorus", 10000, 14000}}},
        LrcCase{"TagAloneGetsNotes", "[00:05.00]", {{kNotes, 5000, 9000}}},
        LrcCase{"BlanksTrimmed", "  [00:01.00]  a  ", {{"a", 1000, 5000}}},
        LrcCase{"CarriageReturn", "[00:01.00]a\r\n[00:02.00]b\r\n", {{"a", 1000, 2000}, {"b", 2000, 6000}}},
        LrcCase{"UnicodeSpaceTrimmed", "\u3000[00:01.00]\u00a0chữ\u2003", {{"chữ", 1000, 5000}}},
        LrcCase{"PlusSigns", "[+1:+2.+5]a", {{"a", 62050, 66050}}},
        LrcCase{"SpacesInsideTag", "[ 01 : 02.5 ]a", {{"a", 62500, 66500}}},
        LrcCase{"NegativeSkipped", "[-1:02.00]a\n[00:-2.00]b\n[00:02.-5]c", {}},
        LrcCase{"DoubleSignSkipped", "[++1:02]a", {}},
        LrcCase{"InnerBlankSkipped", "[0 1:02]a", {}},
        LrcCase{"OneByteSignFractionSkipped", "[00:02.+]a", {}},
        LrcCase{"ThreeByteFractionMustBeNumber", "[00:02.5x1]a\n[00:03.12x]b\n[00:04.123x]c", {{"c", 4123, 8123}}},
        LrcCase{"NoClosingBracket", "[00:01.00 a", {}},
        LrcCase{"NotStartingWithBracket", "a[00:01.00]b", {}},
        LrcCase{"SecondsOverflowSkipped", "[00:4294967296]a", {}},
        LrcCase{"SortedWithCap", "[00:20.00]b\n[00:10.00]a", {{"a", 10000, 18000}, {"b", 20000, 24000}}},
        LrcCase{"EqualTimesKeepOrder",
                "[00:01.00]first\n[00:01.00]second\n[00:03.00]third",
                {{"first", 1000, 1000}, {"second", 1000, 3000}, {"third", 3000, 7000}}},
        LrcCase{"MinutesWrap",
                "[71583:00.00]late\n[00:01.00]early",
                // 71583 * 60000 = 4294980000, which wraps to 12704.
                {{"early", 1000, 9000}, {"late", 12704, 16704}}},
        LrcCase{"LargestStart", "[00:4294967.295]x", {{"x", 4294967295u, 3999u}}},
        LrcCase{"NearTheTop", "[00:4294967.000]x\n[00:4294967.295]y",
                {{"x", 4294967000u, 4294967295u}, {"y", 4294967295u, 3999u}}}),
    test::case_name);

TEST(LrcParser, LongListIsStableSorted) {
    std::string text;
    // 60 lines in reverse order of time, with pairs of equal times.
    for (int i = 59; i >= 0; --i) text += "[00:" + std::to_string(i / 2 + 10) + ".00]line" + std::to_string(i) + "\n";
    const auto lines = parse_lrc(text);
    ASSERT_EQ(lines.size(), 60u);
    for (size_t i = 1; i < lines.size(); ++i) {
        ASSERT_LE(lines[i - 1].start_ms, lines[i].start_ms);
        if (lines[i - 1].start_ms == lines[i].start_ms) {
            // Equal times keep the order of the text: the higher number came first.
            EXPECT_GT(std::stoi(lines[i - 1].text.substr(4)), std::stoi(lines[i].text.substr(4)));
            // The first line of an equal pair ends at the next line's start, which is its own
            // start, so it has zero length.
            EXPECT_EQ(lines[i - 1].end_ms, lines[i - 1].start_ms);
        }
    }
    // The last line has no follower, so it gets the 4000 ms default.
    EXPECT_EQ(lines.back().end_ms, lines.back().start_ms + 4000);
}

TEST(LrcParser, SortLyricLinesIsStableForShortAndLongLists) {
    // Sizes on both sides of 20 are checked. Start times cycle through 0, 1 and 2, so each size
    // has many ties, and the text keeps the original index, which a stable sort leaves rising
    // among equal starts.
    for (size_t n : {5u, 19u, 20u, 100u}) {
        std::vector<LyricLine> lines;
        for (size_t i = 0; i < n; ++i) lines.push_back({std::to_string(i), static_cast<uint32_t>((n - i) % 3), 0});
        sort_lyric_lines(lines);
        for (size_t i = 1; i < n; ++i) {
            ASSERT_LE(lines[i - 1].start_ms, lines[i].start_ms);
            if (lines[i - 1].start_ms == lines[i].start_ms) {
                EXPECT_LT(std::stoul(lines[i - 1].text), std::stoul(lines[i].text));
            }
        }
    }
}

}  // namespace
}  // namespace wavelark
