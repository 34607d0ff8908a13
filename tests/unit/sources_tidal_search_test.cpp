/*
 * Checks the track-search helpers against fixed tables: percent encoding of query text, the search
 * and cover URL builders, the mapping of one JSON search item to a Track, and the parsing of a
 * whole response body into tracks. The item and response tests share kImages as the image base, so
 * every expected cover URL starts with it. Each parameterised suite feeds its table rows through
 * one TEST_P body. The plain TESTs pin single properties, such as which Track fields stay unset
 * and that result order follows the body.
 */
#include <gtest/gtest.h>

#include "platform/net/percent_encode.hpp"
#include "engine/tidal/tidal_search.hpp"
#include "support/case_name.hpp"

namespace wavelark {
namespace {

// Image base passed to every cover-building call; expected cover URLs are this prefix plus
// "/images/", the id turned into a path, and "/640x640.jpg".
constexpr const char* kImages = "https://img.example";

struct EncodeCase {
    std::string input;
    std::string expected;
};

class PercentEncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(PercentEncodeTest, EncodesEveryByteButTheUnreservedOnes) {
    EXPECT_EQ(percent_encode(GetParam().input), GetParam().expected);
}

// Every byte outside letters, digits and "-._~" becomes %XX with upper-case hex, so multi-byte
// UTF-8 is encoded byte by byte: "ư" is C6 B0 and becomes "%C6%B0", a space becomes "%20", and the
// embedded NUL and 0xFF bytes still come out as "%00%FF".
INSTANTIATE_TEST_SUITE_P(Table, PercentEncodeTest,
                         testing::Values(EncodeCase{"Mưa rơi", "M%C6%B0a%20r%C6%A1i"},
                                         EncodeCase{"a+b&c", "a%2Bb%26c"},
                                         EncodeCase{"a.b_c~d-e", "a.b_c~d-e"},
                                         EncodeCase{"é", "%C3%A9"},
                                         EncodeCase{"", ""},
                                         EncodeCase{"AZaz09", "AZaz09"},
                                         EncodeCase{"/?#%=", "%2F%3F%23%25%3D"},
                                         EncodeCase{std::string("\x00\xff", 2), "%00%FF"}));

// The query is percent-encoded before joining, the limit is fixed at 30, and the country code is
// appended as given.
TEST(TidalSearchUrl, JoinsBaseQueryLimitAndCountry) {
    EXPECT_EQ(tidal_search_url("https://api.example", "Mưa rơi", "US"),
              "https://api.example/v1/search/tracks?query=M%C6%B0a%20r%C6%A1i&limit=30&countryCode=US");
}

// Hyphens in the cover id become path separators. An empty id still gets the fixed frame, which
// leaves a doubled slash rather than no URL.
TEST(TidalCoverUrl, ReplacesEveryHyphenWithASlash) {
    EXPECT_EQ(tidal_cover_url(kImages, "ab12-cd34-ef56"), "https://img.example/images/ab12/cd34/ef56/640x640.jpg");
    EXPECT_EQ(tidal_cover_url(kImages, ""), "https://img.example/images//640x640.jpg");
}

struct ItemCase {
    const char* name;
    const char* item;
    Track expected;
};

// Builds an expected Track field by field; rank and preview_url keep their defaults, which matches
// what track_from_search_item leaves unset.
Track make(std::string id, std::string title, std::string artist, std::string album, std::string cover,
           std::string quality, uint32_t duration) {
    Track t;
    t.id = std::move(id);
    t.title = std::move(title);
    t.artist = std::move(artist);
    t.album = std::move(album);
    t.cover_url = std::move(cover);
    t.quality = std::move(quality);
    t.duration_secs = duration;
    return t;
}

class SearchItemTest : public testing::TestWithParam<ItemCase> {};

TEST_P(SearchItemTest, MapsMembersOrDefaults) {
    const Json item = Json::parse(GetParam().item);
    EXPECT_EQ(track_from_search_item(item, kImages), GetParam().expected);
}

// Only a JSON integer that fits a signed 64-bit value becomes the id, so -5 and the i64 maximum
// are kept while 12.0, "12" and 2^63 fall back to "0". Wrong-typed members fall back one by one: a
// numeric cover leaves cover_url empty, yet the album title is still read. A missing or non-text
// audioQuality gives "LOSSLESS", but an empty string is kept. Durations keep only the low 32 bits:
// 4294967297 is 2^32 + 1 and maps to 1, while negatives and fractions give 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchItemTest,
    testing::Values(
        ItemCase{"full",
                 R"({"id":42,"title":"X","duration":215,"album":{"title":"Y","cover":"a-b"},"artist":{"name":"Z"}})",
                 make("42", "X", "Z", "Y", "https://img.example/images/a/b/640x640.jpg", "LOSSLESS", 215)},
        ItemCase{"negative_id", R"({"id":-5})", make("-5", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"float_id", R"({"id":12.0})", make("0", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"text_id", R"({"id":"12"})", make("0", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"max_id", R"({"id":9223372036854775807})",
                 make("9223372036854775807", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"id_above_i64", R"({"id":9223372036854775808})", make("0", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"not_an_object", R"("hello")", make("0", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"array_item", R"([1,2])", make("0", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"empty_cover", R"({"album":{"cover":""}})",
                 make("0", "", "", "", "https://img.example/images//640x640.jpg", "LOSSLESS", 0)},
        ItemCase{"cover_not_text", R"({"album":{"cover":5,"title":"T"}})", make("0", "", "", "T", "", "LOSSLESS", 0)},
        ItemCase{"album_not_object", R"({"album":"T"})", make("0", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"artist_text", R"({"artist":"Z"})", make("0", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"artist_name_number", R"({"artist":{"name":3}})", make("0", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"title_number", R"({"title":7})", make("0", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"empty_quality_kept", R"({"audioQuality":""})", make("0", "", "", "", "", "", 0)},
        ItemCase{"quality_kept", R"({"audioQuality":"HI_RES"})", make("0", "", "", "", "", "HI_RES", 0)},
        ItemCase{"quality_not_text", R"({"audioQuality":1})", make("0", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"duration_2_32", R"({"duration":4294967296})", make("0", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"duration_low_bits", R"({"duration":4294967297})", make("0", "", "", "", "", "LOSSLESS", 1)},
        ItemCase{"duration_negative", R"({"duration":-3})", make("0", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"duration_float", R"({"duration":3.5})", make("0", "", "", "", "", "LOSSLESS", 0)},
        ItemCase{"keys_case_sensitive", R"({"ID":1,"Title":"x","Duration":5})",
                 make("0", "", "", "", "", "LOSSLESS", 0)}),
    test::case_name);

// Search items never carry a chart rank or a preview address, but duration is always filled, with
// 0 when the item has none.
TEST(SearchItem, HasNoRankAndNoPreviewButAlwaysADuration) {
    Track t = track_from_search_item(Json::parse(R"({"id":1})"), kImages);
    EXPECT_FALSE(t.rank.has_value());
    EXPECT_FALSE(t.preview_url.has_value());
    ASSERT_TRUE(t.duration_secs.has_value());
    EXPECT_EQ(*t.duration_secs, 0u);
}

struct ResponseCase {
    const char* name;
    const char* body;
    bool ok;
    size_t count;
    const char* error;
};

class SearchResponseTest : public testing::TestWithParam<ResponseCase> {};

// A body that parses but is not an object with an items array fails with the fixed "Invalid search
// response" message. Bodies that do not parse also fail, but rows with a null error leave their
// message unchecked.
TEST_P(SearchResponseTest, AcceptsOnlyAnObjectWithAnItemsList) {
    auto result = parse_search_response(GetParam().body, kImages);
    ASSERT_EQ(result.has_value(), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ(result->size(), GetParam().count);
    } else if (GetParam().error != nullptr) {
        EXPECT_EQ(result.error().message, GetParam().error);
    }
}

// Each element of items becomes a track even when it is not an object, as 2 and null show in
// three_items; extra top-level keys such as limit are ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchResponseTest,
    testing::Values(ResponseCase{"empty_items", R"({"items":[]})", true, 0, nullptr},
                    ResponseCase{"three_items", R"({"items":[{"id":1},2,null],"limit":30})", true, 3, nullptr},
                    ResponseCase{"no_items", R"({"totalNumberOfItems":0})", false, 0, "Invalid search response"},
                    ResponseCase{"items_object", R"({"items":{}})", false, 0, "Invalid search response"},
                    ResponseCase{"empty_object", R"({})", false, 0, "Invalid search response"},
                    ResponseCase{"top_array", R"([{"items":[]}])", false, 0, "Invalid search response"},
                    ResponseCase{"not_json", "<html>oops</html>", false, 0, nullptr},
                    ResponseCase{"truncated", R"({"items":[{"id":1},)", false, 0, nullptr},
                    ResponseCase{"empty_body", "", false, 0, nullptr}),
    test::case_name);

// Tracks come back in the order of the items array, not sorted by id.
TEST(SearchResponse, KeepsTheServiceOrder) {
    auto result = parse_search_response(R"({"items":[{"id":3},{"id":1},{"id":2}]})", kImages);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 3u);
    EXPECT_EQ((*result)[0].id, "3");
    EXPECT_EQ((*result)[1].id, "1");
    EXPECT_EQ((*result)[2].id, "2");
}

}  // namespace
}  // namespace wavelark
