/*
 * Checks how a track's title and artist become the resolver's cache key and search query, and how
 * long a cached stream stays usable. clean_title and primary_artist normalise the two parts.
 * make_resolver_query combines them into a lowercase key and a query that keeps the input's case,
 * and cache_entry_fresh decides by age alone.
 */
#include <gtest/gtest.h>

#include "engine/stream_chain/query_cleaning.hpp"
#include "engine/stream_resolver/stream_resolver.hpp"

namespace wavelark {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

class CleanTitleTest : public testing::TestWithParam<TextCase> {};

TEST_P(CleanTitleTest, RemovesTrackNumbersAndNoise) { EXPECT_EQ(clean_title(GetParam().input), GetParam().expected); }

// A leading number of one to four digits is dropped when a space, '.' or '-' follows it. So "12345
// Song", "A1 Song" and a lone "1999" stay, while "5." leaves nothing. Square brackets become
// parentheses, and the listed noise groups are removed whatever their case, while "(Remix)" and
// "(Live)" stay. An unclosed group or a stray ')' is dropped, and ideographic and no-break spaces
// are trimmed.
INSTANTIATE_TEST_SUITE_P(Table, CleanTitleTest,
                         testing::Values(TextCase{"03 - Song (Official Audio)", "Song"},
                                         TextCase{"01. Song", "Song"},
                                         TextCase{"1-Song", "Song"},
                                         TextCase{"2024 Song", "Song"},
                                         TextCase{"12345 Song", "12345 Song"},
                                         TextCase{"A1 Song", "A1 Song"},
                                         TextCase{"1999", "1999"},
                                         TextCase{"-Song", "-Song"},
                                         TextCase{"  7 . - Song  ", "Song"},
                                         TextCase{"Song [Live]", "Song (Live)"},
                                         TextCase{"Song (Remix) (Lyric Video)", "Song (Remix)"},
                                         TextCase{"Song (Deep House Mix)", "Song"},
                                         TextCase{"Song (Singles Edit)", "Song"},
                                         TextCase{"Song (OFFICIAL MV)", "Song"},
                                         TextCase{"Song (Live", "Song"},
                                         TextCase{"Song) Two", "Song Two"},
                                         TextCase{"A (b (c) d)", "A (c)(c d)"},
                                         TextCase{"Mưa Rơi (Bản Đặc Biệt)", "Mưa Rơi (Bản Đặc Biệt)"},
                                         TextCase{"\u3000Song\u00A0", "Song"},
                                         TextCase{"", ""},
                                         TextCase{"5.", ""}));

class PrimaryArtistTest : public testing::TestWithParam<TextCase> {};

TEST_P(PrimaryArtistTest, TakesTheFirstName) { EXPECT_EQ(primary_artist(GetParam().input), GetParam().expected); }

// The name ends at the first '&', ',', '/' or ';' and is then trimmed, so "/Artist" gives an empty
// name.
INSTANTIATE_TEST_SUITE_P(Table, PrimaryArtistTest,
                         testing::Values(TextCase{"Artist A & Artist B", "Artist A"},
                                         TextCase{"Artist A, Artist B", "Artist A"},
                                         TextCase{"A/B", "A"}, TextCase{"A;B", "A"},
                                         TextCase{"/Artist", ""}, TextCase{"  Sơn Tùng M-TP  ", "Sơn Tùng M-TP"},
                                         TextCase{"", ""}));

struct QueryCase {
    std::string title;
    std::string artist;
    std::string key;
    std::string query;
};

class ResolverQueryTest : public testing::TestWithParam<QueryCase> {};

TEST_P(ResolverQueryTest, BuildsKeyAndQuery) {
    auto q = make_resolver_query(GetParam().title, GetParam().artist);
    EXPECT_EQ(q.key, GetParam().key);
    EXPECT_EQ(q.query, GetParam().query);
}

// key is the lowercase primary artist, then " - ", then the lowercase cleaned title; query joins
// the same two parts with one space and keeps their case. Lowercasing is Unicode-aware: "ĐÔI MẮT"
// becomes "đôi mắt", and the last capital sigma of "ΟΔΟΣ" becomes final ς (U+03C2), not σ. An
// empty artist still leaves the separator, giving " - song" and " Song".
INSTANTIATE_TEST_SUITE_P(
    Table, ResolverQueryTest,
    testing::Values(QueryCase{"03 - Song (Official Audio)", "Artist A & Artist B", "artist a - song", "Artist A Song"},
                    QueryCase{"SONG", "Artist A", "artist a - song", "Artist A SONG"},
                    QueryCase{"Song", "/Artist", " - song", " Song"},
                    QueryCase{"ĐÔI MẮT", "HOÀNG DŨNG", "hoàng dũng - đôi mắt", "HOÀNG DŨNG ĐÔI MẮT"},
                    QueryCase{"\u039F\u0394\u039F\u03A3", "X", "x - \u03BF\u03B4\u03BF\u03C2", "X \u039F\u0394\u039F\u03A3"}));

// An entry is fresh while its age is below 10800 s (3 h), so 10799 s is fresh and exactly 10800 s
// is not.
TEST(StreamCacheAge, ValidBelowThreeHours) {
    const auto now = std::chrono::steady_clock::now();
    EXPECT_TRUE(cache_entry_fresh(now - std::chrono::seconds(10799), now));
    EXPECT_FALSE(cache_entry_fresh(now - std::chrono::seconds(10800), now));
    EXPECT_TRUE(cache_entry_fresh(now, now));
    EXPECT_TRUE(cache_entry_fresh(now + std::chrono::seconds(5), now));  // negative age counts as zero
}

}  // namespace
}  // namespace wavelark
