/*
 * Tests the helpers that turn track metadata into a lyrics search. The title and artist are
 * shortened to their main part, a cache file name is built from sanitized stems, and request
 * addresses carry percent-encoded query values. It also tests the full Unicode upper-casing of the
 * text library. Each table pairs an input with the exact string expected and prints the input when
 * a case fails.
 */
#include "engine/lyrics/lyrics_query.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/formats/text.hpp"

namespace wavelark {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The cut is made at whichever of a parenthesis or a dash comes first, then the rest is trimmed,
// non-breaking space included. A title that opens with a parenthesis shortens to nothing.
TEST(LyricsQuery, TitleIsCutBeforeParenthesisOrDash) {
    const Pairs cases = {
        {"Song (Live Version)", "Song"},
        {"Song - Remastered", "Song"},
        {"(Intro) Song", ""},
        {"  Plain Title  ", "Plain Title"},
        {"A - B (C)", "A"},
        {"A (B - C)", "A"},
        {"Em Của Ngày Hôm Qua", "Em Của Ngày Hôm Qua"},
        {"Tên\u00a0(bản mới)", "Tên"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(lyrics_title(input), expected) << input;
}

// "feat" is matched without regard to case and even inside a word, which is why "Defeater" becomes
// "De", while "Ft" is not a cut point.
TEST(LyricsQuery, ArtistIsCutBeforeCommaAmpersandOrFeat) {
    const Pairs cases = {
        {"A, B & C", "A"},
        {"A & B", "A"},
        {"Alpha feat. Beta", "Alpha"},
        {"Alpha FEAT Beta", "Alpha"},
        {"Alpha FeAt. Beta", "Alpha"},
        {"Alpha Ft Beta", "Alpha Ft Beta"},
        {"Defeater", "De"},
        {"Feat Only", ""},
        {"  Sơn Tùng M-TP  ", "Sơn Tùng M-TP"},
        {"İİ feat. X", "İİ"},  // the cut is made in the text itself, not in a lower-cased copy
        {"", ""},
    };
    // Cut positions must come from the original text: İ is two bytes in UTF-8 but lowercases to
    // three, which would shift a cut found in a lower-cased copy.
    for (const auto& [input, expected] : cases) EXPECT_EQ(lyrics_artist(input), expected) << input;
}

// Each code point that is neither alphabetic nor numeric becomes one underscore, whatever its byte
// length. So the four-byte emoji gives one "_", and an invalid byte such as 0xff is replaced the
// same way.
TEST(LyricsQuery, FileStemKeepsLettersAndDigitsOfAnyScript) {
    const Pairs cases = {
        {"A/B", "A_B"},
        {"C d", "C_d"},
        {"Sơn Tùng M-TP", "Sơn_Tùng_M_TP"},
        {"..", "__"},
        {"a.b,c;d", "a_b_c_d"},
        {"Ünïcödé", "Ünïcödé"},
        {"東京 2020", "東京_2020"},
        {"x²½", "x²½"},          // numeric categories other than decimal digits
        {"Ⓐ", "Ⓐ"},             // circled letter: alphabetic although not a letter category
        {"हिंदी", "हिंदी"},      // vowel signs are alphabetic
        {"स्त", "स_त"},          // the virama is not
        {"e\u0301", "e_"},       // a plain combining accent is not
        {"😀", "_"},
        {"a\tb\nc", "a_b_c"},
        {std::string("a\xff") + "b", "a_b"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(sanitize_file_stem(input), expected) << input;
    // The two stems are joined by an underscore and given the .lrc extension.
    EXPECT_EQ(lyrics_cache_file_name("A/B", "C d"), "A_B_C_d.lrc");
}

TEST(LyricsQuery, Urls) {
    // Query values are percent-encoded byte by byte in UTF-8, so "ê" becomes %C3%AA and a space
    // becomes %20. With no duration, the parameter is left out.
    EXPECT_EQ(lrclib_url_by_artist("http://h", "A B", "C", 215), "http://h/api/get?artist_name=A%20B&track_name=C&duration=215");
    EXPECT_EQ(lrclib_url_by_artist("http://h", "A", "C", std::nullopt), "http://h/api/get?artist_name=A&track_name=C");
    EXPECT_EQ(lrclib_url_by_title("http://h", "Tên bài"), "http://h/api/get?track_name=T%C3%AAn%20b%C3%A0i");
}

// Upper-casing may lengthen the text: "ß" becomes "SS", the "ﬁ" ligature becomes "FI", and "ΐ"
// becomes three code points. Invalid UTF-8 comes back unchanged.
TEST(TextCase, FullUpperCasing) {
    const Pairs cases = {
        {"em của ngày hôm qua", "EM CỦA NGÀY HÔM QUA"},
        {"straße", "STRASSE"},
        {"ﬁx", "FIX"},
        {"ǆ", "Ǆ"},
        {"ΐ", "\u0399\u0308\u0301"},
        {"abc123", "ABC123"},
        {std::string("bad\xff"), std::string("bad\xff")},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(to_upper_unicode(input), expected) << input;
}

}  // namespace
}  // namespace wavelark
