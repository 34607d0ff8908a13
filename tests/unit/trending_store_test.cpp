/*
 * Checks the trending chart store: its JSON writer byte for byte, the RFC 3339 time format, the
 * reader's acceptance rules, and the turning of stored lists into Track lists with built-in charts
 * as fallback. The writer and reader meet in a round trip, where reading the written text must
 * give back an equal store. The reader takes both an object form and a positional array form. The
 * chart helpers use the built-in list whenever the stored list is empty.
 */
#include <gtest/gtest.h>

#include "engine/trending/builtin_charts.hpp"
#include "engine/trending/trending_store.hpp"

namespace wavelark {
namespace {

// Builds a stored entry whose title, artist, album and cover are all derived from the id, so a
// wrong field shows which entry it came from.
TrendingTrack entry(std::string id, size_t rank, std::optional<std::string> preview, std::string region) {
    return TrendingTrack{id, rank, "Title " + id, "Artist " + id, "Album " + id, "https://img/" + id, std::move(preview),
                         std::move(region)};
}

// Indentation is two spaces and key order is fixed. Quotes, backslashes and newlines are escaped,
// an absent preview is written as null, and an empty list as [].
TEST(TrendingStoreWriter, ExactBytes) {
    TrendingStore store;
    store.vietnam = {entry("11", 1, "https://p/11.m4a", "vn"), TrendingTrack{"12", 2, "Bài \"hát\"\n", "Sơn Tùng\\M-TP",
                                                                             "A", "", std::nullopt, "vn"}};
    // 120000000 nanoseconds are written as the three digits ".120".
    store.last_updated = UtcTime{1765000000, 120000000};
    const std::string expected =
        "{\n"
        "  \"vietnam\": [\n"
        "    {\n"
        "      \"id\": \"11\",\n"
        "      \"rank\": 1,\n"
        "      \"title\": \"Title 11\",\n"
        "      \"artist\": \"Artist 11\",\n"
        "      \"album\": \"Album 11\",\n"
        "      \"cover_url\": \"https://img/11\",\n"
        "      \"preview_url\": \"https://p/11.m4a\",\n"
        "      \"region\": \"vn\"\n"
        "    },\n"
        "    {\n"
        "      \"id\": \"12\",\n"
        "      \"rank\": 2,\n"
        "      \"title\": \"Bài \\\"hát\\\"\\n\",\n"
        "      \"artist\": \"Sơn Tùng\\\\M-TP\",\n"
        "      \"album\": \"A\",\n"
        "      \"cover_url\": \"\",\n"
        "      \"preview_url\": null,\n"
        "      \"region\": \"vn\"\n"
        "    }\n"
        "  ],\n"
        "  \"global\": [],\n"
        "  \"last_updated\": \"2025-12-06T05:46:40.120Z\"\n"
        "}";
    EXPECT_EQ(write_trending_store(store), expected);
    auto back = read_trending_store(expected);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, store);
}

// Fraction digits come in groups of three, just enough to hold the value exactly. 5000000 ns gives
// ".005", 5000 gives six digits, 5 gives nine, and 0 gives none.
TEST(TrendingStoreWriter, FractionDigitsFollowPrecision) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "2025-12-06T05:46:40Z"},
        {5000000, "2025-12-06T05:46:40.005Z"},
        {5000, "2025-12-06T05:46:40.000005Z"},
        {5, "2025-12-06T05:46:40.000000005Z"},
    };
    for (auto [nanos, text] : cases) EXPECT_EQ(format_rfc3339(UtcTime{1765000000, nanos}), text);
}

struct ReadCase {
    const char* name;
    std::string text;
    bool accepted;
};

// A complete valid entry in object form, reused where a row needs one good entry.
const std::string kEntry =
    R"({"id":"1","rank":1,"title":"T","artist":"A","album":"B","cover_url":"c","preview_url":"p","region":"vn"})";

TEST(TrendingStoreReader, Rules) {
    const ReadCase cases[] = {
        {"minimal object", R"({"vietnam":[],"global":[]})", true},
        {"keys in any order", R"({"global":[],"last_updated":null,"vietnam":[)" + kEntry + "]}", true},
        {"surrounding white space", " \n\t{\"vietnam\":[],\"global\":[]}\n ", true},
        {"extra keys skipped", R"({"vietnam":[],"global":[],"x":{"id":1,"id":2},"y":[1]})", true},
        {"extra entry key", R"({"vietnam":[{"id":"1","rank":1,"title":"T","artist":"A","album":"B","cover_url":"c","region":"vn","z":null,"z":1}],"global":[]})", true},
        {"preview missing", R"({"vietnam":[{"id":"1","rank":1,"title":"T","artist":"A","album":"B","cover_url":"c","region":"vn"}],"global":[]})", true},
        {"array forms", R"([[["1",1,"T","A","B","c",null,"vn"]],[],"2025-01-02T03:04:05+07:00"])", true},
        {"offset time", R"({"vietnam":[],"global":[],"last_updated":"2025-01-02T03:04:05.5-01:30"})", true},
        {"trailing text", R"({"vietnam":[],"global":[]} x)", false},
        {"two documents", R"({"vietnam":[],"global":[]}{})", false},
        {"missing global", R"({"vietnam":[]})", false},
        {"bad time text", R"({"vietnam":[],"global":[],"last_updated":"yesterday"})", false},
        {"time as number", R"({"vietnam":[],"global":[],"last_updated":5})", false},
        {"duplicate store key", R"({"vietnam":[],"global":[],"vietnam":[]})", false},
        {"duplicate entry key", R"({"vietnam":[{"id":"1","id":"2","rank":1,"title":"T","artist":"A","album":"B","cover_url":"c","region":"vn"}],"global":[]})", false},
        {"fractional rank", R"({"vietnam":[{"id":"1","rank":3.0,"title":"T","artist":"A","album":"B","cover_url":"c","region":"vn"}],"global":[]})", false},
        {"negative rank", R"({"vietnam":[{"id":"1","rank":-1,"title":"T","artist":"A","album":"B","cover_url":"c","region":"vn"}],"global":[]})", false},
        {"rank as text", R"({"vietnam":[{"id":"1","rank":"1","title":"T","artist":"A","album":"B","cover_url":"c","region":"vn"}],"global":[]})", false},
        {"numeric id", R"({"vietnam":[{"id":1,"rank":1,"title":"T","artist":"A","album":"B","cover_url":"c","region":"vn"}],"global":[]})", false},
        {"missing region", R"({"vietnam":[{"id":"1","rank":1,"title":"T","artist":"A","album":"B","cover_url":"c"}],"global":[]})", false},
        {"preview as number", R"({"vietnam":[{"id":"1","rank":1,"title":"T","artist":"A","album":"B","cover_url":"c","preview_url":3,"region":"vn"}],"global":[]})", false},
        {"seven-value entry", R"([[["1",1,"T","A","B","c","vn"]],[],null])", false},
        {"two-value store", R"([[],[]])", false},
        {"bad entry in other list", R"({"vietnam":[)" + kEntry + R"(],"global":[5]})", false},
        {"not utf-8", "{\"vietnam\":[],\"global\":[],\"x\":\"\xff\"}", false},
        {"cut short", R"({"vietnam":[],"glo)", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_trending_store(c.text).has_value(), c.accepted);
    }
}

// The first read fails because rank "7" is text, even in the array form. The second accepts a
// lower-case 't' in the time and converts the +07:00 offset to UTC, so 03:04:05 becomes 20:04:05
// the day before. It reads a null preview as absent, and the unknown "x" is not written back.
TEST(TrendingStoreReader, ExtraDataIsDroppedAndValuesKept) {
    auto store = read_trending_store(
        R"({"x":1,"global":[["g","7","T","A","B","c",null,"global"]],"vietnam":[],"last_updated":"2025-01-02t03:04:05+07:00"})");
    ASSERT_FALSE(store);  // a rank written as text fails even in the array form
    store = read_trending_store(
        R"({"x":1,"global":[["g",7,"T","A","B","c",null,"global"]],"vietnam":[],"last_updated":"2025-01-02t03:04:05+07:00"})");
    ASSERT_TRUE(store);
    ASSERT_EQ(store->global.size(), 1u);
    EXPECT_EQ(store->global[0].rank, 7u);
    EXPECT_FALSE(store->global[0].preview_url);
    EXPECT_EQ(format_rfc3339(*store->last_updated), "2025-01-01T20:04:05Z");
    EXPECT_EQ(write_trending_store(*store).find("\"x\""), std::string::npos);
}

// Each empty stored list falls back to its own built-in chart, independently of the other. A
// stored entry becomes a Track with its rank and text fields kept, quality "FLAC 24-bit" and a
// 240-second duration. Its region is not checked, so an entry marked "global" in the vietnam list
// is still used.
TEST(ChartLists, FallbackRuleAndConversion) {
    TrendingStore store;
    EXPECT_EQ(chart_list_for_vietnam(store), fallback_chart_local());
    EXPECT_EQ(chart_list_for_global(store), fallback_chart_global());

    store.vietnam = {entry("5", 9, std::nullopt, "global"), entry("6", 10, "https://p/6", "vn")};
    auto tracks = chart_list_for_vietnam(store);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0], (Track{9, "5", "Title 5", "Artist 5", "Album 5", "https://img/5", "FLAC 24-bit", std::nullopt, 240}));
    EXPECT_EQ(tracks[1].preview_url, "https://p/6");
    EXPECT_EQ(chart_list_for_global(store), fallback_chart_global());
}

// In the built-in charts, ranks count from 1 in list order. Ids are the rank for local entries and
// "g" plus the rank for global ones. Every entry has non-empty text fields, an https cover ending
// in "/600x600bb.jpg", and an https ".m4a" preview.
TEST(BuiltinCharts, Shape) {
    auto local = fallback_chart_local();
    auto global = fallback_chart_global();
    ASSERT_EQ(local.size(), 8u);
    ASSERT_EQ(global.size(), 6u);
    const uint32_t global_durations[] = {251, 170, 194, 175, 157, 218};
    for (size_t i = 0; i < local.size(); ++i) {
        EXPECT_EQ(local[i].rank, i + 1);
        EXPECT_EQ(local[i].id, std::to_string(i + 1));
        EXPECT_EQ(local[i].duration_secs, 240u);
        EXPECT_EQ(local[i].quality, "Bit-Perfect FLAC");
    }
    for (size_t i = 0; i < global.size(); ++i) {
        EXPECT_EQ(global[i].rank, i + 1);
        EXPECT_EQ(global[i].id, std::string("g") + std::to_string(i + 1));
        EXPECT_EQ(global[i].duration_secs, global_durations[i]);
        EXPECT_EQ(global[i].quality, i < 2 ? "Master FLAC 24-bit" : "Bit-Perfect FLAC");
    }
    for (const auto* list : {&local, &global}) {
        for (const auto& t : *list) {
            EXPECT_FALSE(t.title.empty() || t.artist.empty() || t.album.empty());
            EXPECT_TRUE(t.cover_url.starts_with("https://") && t.cover_url.ends_with("/600x600bb.jpg")) << t.cover_url;
            ASSERT_TRUE(t.preview_url);
            EXPECT_TRUE(t.preview_url->starts_with("https://") && t.preview_url->ends_with(".m4a"));
        }
    }
    // Albums shared by several entries share one cover URL: A = 1, 2, 5; B = 3, 4, 6, 8.
    EXPECT_EQ(local[0].cover_url, local[1].cover_url);
    // Entries from the same album must share one cover URL, and covers from different albums must
    // differ.
    EXPECT_EQ(local[0].cover_url, local[4].cover_url);
    EXPECT_EQ(local[2].cover_url, local[7].cover_url);
    EXPECT_NE(local[0].cover_url, local[2].cover_url);
    EXPECT_NE(local[6].cover_url, local[0].cover_url);
    EXPECT_EQ(global[3].cover_url, global[4].cover_url);
    EXPECT_EQ(global[3].album, global[4].album);
}

}  // namespace
}  // namespace wavelark
