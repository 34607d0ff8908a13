/*
 * Tests how an iTunes RSS JSON feed becomes TrendingTrack values. normalize_cover_size rewrites a
 * size pattern inside a cover URL. feed_entry_to_track maps one entry, putting defaults in place
 * of fields that are absent or of the wrong type. parse_itunes_feed checks the feed's shape and
 * ranks its entries. full_entry builds one complete entry, and each field case changes or removes
 * a single value in it through a JSON pointer, so every expectation differs from the full result
 * in one field only.
 */
#include "engine/trending/itunes_feed.hpp"

#include <gtest/gtest.h>

namespace wavelark {
namespace {

// The cases show matching is case sensitive and non-overlapping, scanning left to right: "aaa"
// with pattern "aa" replaces the first two letters and keeps the last "a", giving
// "170x170bb.jpga". A pattern that is absent, or an empty text, leaves the text as it was. The
// replacement is "170x170bb.jpg" whatever the pattern's own size or extension.
TEST(NormalizeCoverSize, ReplacesEveryOccurrenceLeftToRight) {
    struct Case {
        std::string text, pattern, expected;
    };
    const Case cases[] = {
        {"https://a/x/170x170bb.png", "170x170bb.png", "https://a/x/170x170bb.jpg"},
        {"https://a/x/600x600bb.jpg", "600x600bb.jpg", "https://a/x/170x170bb.jpg"},
        {"https://a/x/100x100bb.jpg", "600x600bb.jpg", "https://a/x/100x100bb.jpg"},
        {"https://a/x/600X600BB.JPG", "600x600bb.jpg", "https://a/x/600X600BB.JPG"},
        {"600x600bb.jpg/600x600bb.jpg", "600x600bb.jpg", "170x170bb.jpg/170x170bb.jpg"},
        {"600x600bb.jpg600x600bb.jpg", "600x600bb.jpg", "170x170bb.jpg170x170bb.jpg"},
        {"aaaa", "aa", "170x170bb.jpg170x170bb.jpg"},
        {"aaa", "aa", "170x170bb.jpga"},
        {"", "600x600bb.jpg", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_cover_size(c.text, c.pattern), c.expected) << c.text;
}

// A feed entry in the iTunes RSS JSON format.
Json full_entry() {
    return Json::parse(R"({
      "im:name": {"label": "Song"},
      "im:image": [
        {"label": "https://is1.mzstatic.com/a/55x55bb.png", "attributes": {"height": "55"}},
        {"label": "https://is1.mzstatic.com/a/60x60bb.png", "attributes": {"height": "60"}},
        {"label": "https://is1.mzstatic.com/a/170x170bb.png", "attributes": {"height": "170"}}
      ],
      "im:collection": {"im:name": {"label": "Album"}, "link": {"attributes": {"href": "https://x"}}},
      "im:price": {"label": "$1.29", "attributes": {"amount": "1.29", "currency": "USD"}},
      "im:contentType": {"im:contentType": {"attributes": {"term": "Music", "label": "Music"}}},
      "rights": {"label": "℗ 2024"},
      "title": {"label": "Song - Artist"},
      "link": [
        {"attributes": {"rel": "alternate", "type": "text/html", "href": "https://music.apple.com/x"}},
        {"im:duration": {"label": "30000"},
         "attributes": {"title": "Preview", "rel": "enclosure", "type": "audio/x-m4a",
                        "href": "https://audio.example/p.m4a", "im:assetType": "preview"}}
      ],
      "id": {"label": "https://music.apple.com/x?i=123", "attributes": {"im:id": "123"}},
      "im:artist": {"label": "Artist", "attributes": {"href": "https://x"}},
      "category": {"attributes": {"im:id": "14", "term": "Pop", "label": "Pop"}},
      "im:releaseDate": {"label": "2024-05-01T00:00:00-07:00", "attributes": {"label": "May 1, 2024"}}
    })");
}

TEST(FeedEntry, FullEntry) {
    // The rank passed in is 4 and comes back as 5, so rank is the position plus one. The cover is
    // the last image's label, 170x170bb.png, rewritten to jpg. The id comes from
    // id/attributes/im:id, and the preview comes from the link titled "Preview".
    const TrendingTrack t = feed_entry_to_track(full_entry(), 4, "vn");
    EXPECT_EQ(t, (TrendingTrack{"123", 5, "Song", "Artist", "Album", "https://is1.mzstatic.com/a/170x170bb.jpg",
                                std::string("https://audio.example/p.m4a"), "vn"}));
}

// One damage to full_entry and the track expected from it. Every expected track has rank 1 because
// each case passes position 0.
struct FieldCase {
    const char* name;
    const char* json_pointer;  // the value replaced (or removed when `replacement` is null)
    const char* replacement;   // JSON text, or nullptr to remove the key
    TrendingTrack expected;
};

// The defaults traced here: a title that is not a string becomes "Unknown Title", while an empty
// string is kept. A missing album and a missing id both fall back to the title. The cover is ""
// unless im:image is a non-empty array whose last label is a non-empty string. The preview is
// nullopt unless a link titled exactly "Preview" has a string href, and an empty href stays "".
TEST(FeedEntry, MissingAndMistypedFieldsGiveDefaults) {
    const std::string cover = "https://is1.mzstatic.com/a/170x170bb.jpg";
    const std::string preview = "https://audio.example/p.m4a";
    const FieldCase cases[] = {
        {"no title", "/im:name", nullptr, {"123", 1, "Unknown Title", "Artist", "Album", cover, preview, "g"}},
        {"title number", "/im:name/label", "5", {"123", 1, "Unknown Title", "Artist", "Album", cover, preview, "g"}},
        {"title not object", "/im:name", "\"Song\"", {"123", 1, "Unknown Title", "Artist", "Album", cover, preview, "g"}},
        {"empty title", "/im:name/label", "\"\"", {"123", 1, "", "Artist", "Album", cover, preview, "g"}},
        {"no artist", "/im:artist", nullptr, {"123", 1, "Song", "Unknown Artist", "Album", cover, preview, "g"}},
        {"artist null", "/im:artist/label", "null", {"123", 1, "Song", "Unknown Artist", "Album", cover, preview, "g"}},
        {"no album", "/im:collection", nullptr, {"123", 1, "Song", "Artist", "Song", cover, preview, "g"}},
        {"album array", "/im:collection/im:name", "[]", {"123", 1, "Song", "Artist", "Song", cover, preview, "g"}},
        {"no id", "/id", nullptr, {"Song", 1, "Song", "Artist", "Album", cover, preview, "g"}},
        {"id number", "/id/attributes/im:id", "123", {"Song", 1, "Song", "Artist", "Album", cover, preview, "g"}},
        {"no image", "/im:image", nullptr, {"123", 1, "Song", "Artist", "Album", "", preview, "g"}},
        {"image object", "/im:image", R"({"label": "https://x/170x170bb.png"})",
         {"123", 1, "Song", "Artist", "Album", "", preview, "g"}},
        {"image empty", "/im:image", "[]", {"123", 1, "Song", "Artist", "Album", "", preview, "g"}},
        {"last image empty label", "/im:image/2/label", "\"\"", {"123", 1, "Song", "Artist", "Album", "", preview, "g"}},
        {"last image bad label", "/im:image/2/label", "7", {"123", 1, "Song", "Artist", "Album", "", preview, "g"}},
        {"last image 600 jpg", "/im:image/2/label", "\"https://x/600x600bb.jpg\"",
         {"123", 1, "Song", "Artist", "Album", "https://x/170x170bb.jpg", preview, "g"}},
        {"last image other size", "/im:image/2/label", "\"https://x/100x100bb.jpg\"",
         {"123", 1, "Song", "Artist", "Album", "https://x/100x100bb.jpg", preview, "g"}},
        {"no link", "/link", nullptr, {"123", 1, "Song", "Artist", "Album", cover, std::nullopt, "g"}},
        {"link object", "/link", R"({"attributes": {"title": "Preview", "href": "h"}})",
         {"123", 1, "Song", "Artist", "Album", cover, std::nullopt, "g"}},
        {"link empty", "/link", "[]", {"123", 1, "Song", "Artist", "Album", cover, std::nullopt, "g"}},
        {"preview without href", "/link/1/attributes/href", "1",
         {"123", 1, "Song", "Artist", "Album", cover, std::nullopt, "g"}},
        {"preview empty href", "/link/1/attributes/href", "\"\"", {"123", 1, "Song", "Artist", "Album", cover, "", "g"}},
        {"preview title case", "/link/1/attributes/title", "\"preview\"",
         {"123", 1, "Song", "Artist", "Album", cover, std::nullopt, "g"}},
    };
    for (const auto& c : cases) {
        Json entry = full_entry();
        const Json::json_pointer pointer(c.json_pointer);
        if (c.replacement == nullptr) {
            // Erasing needs the parent to exist, and every pointer in the cases names a key
            // present in full_entry.
            entry.at(pointer.parent_pointer()).erase(pointer.back());
        } else {
            // Assigning through the pointer replaces the value in place; the value may be of a
            // different JSON type from the one it replaces.
            entry[pointer] = Json::parse(c.replacement);
        }
        EXPECT_EQ(feed_entry_to_track(entry, 0, "g"), c.expected) << c.name;
    }
}

// The first link titled "Preview" decides the result even when it has no href, so the later link
// with href "later" is never used.
TEST(FeedEntry, FirstPreviewLinkWins) {
    Json entry = full_entry();
    entry["link"] = Json::parse(R"([
        {"attributes": {"title": "Preview"}},
        {"attributes": {"title": "Preview", "href": "later"}}])");
    EXPECT_EQ(feed_entry_to_track(entry, 0, "vn").preview_url, std::nullopt);
    // A non-object element and a link with another title are skipped, so the search goes on to the
    // third element.
    entry["link"] = Json::parse(R"([5, {"attributes": {"title": "Page", "href": "p"}},
        {"attributes": {"title": "Preview", "href": "second"}}])");
    EXPECT_EQ(feed_entry_to_track(entry, 0, "vn").preview_url, "second");
}

TEST(FeedEntry, NonObjectElementStillGivesAnEntry) {
    // Neither a non-object nor an empty object gives an error. The id and album fall back to the
    // title default "Unknown Title", and position 9 becomes rank 10.
    for (const char* text : {"42", "null", "\"text\"", "[]", "{}"}) {
        EXPECT_EQ(feed_entry_to_track(Json::parse(text), 9, "vn"),
                  (TrendingTrack{"Unknown Title", 10, "Unknown Title", "Unknown Artist", "Unknown Title", "",
                                 std::nullopt, "vn"}))
            << text;
    }
}

TEST(ParseFeed, ShapeIsChecked) {
    // These are refused: a top level that is not an object, a feed that is missing or not an
    // object, and an entry that is missing, null or a single object rather than an array.
    const char* bad[] = {"[]", "{}", R"({"feed": []})", R"({"feed": {}})", R"({"feed": {"entry": {"im:name": {}}}})",
                         R"({"feed": {"entry": null}})", R"("feed")"};
    for (const char* text : bad) {
        auto result = parse_itunes_feed(Json::parse(text), "vn");
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().message, "Invalid iTunes RSS feed format");
    }
    auto empty = parse_itunes_feed(Json::parse(R"({"feed": {"entry": []}})"), "vn");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Non-object entries are still counted, so ranks follow array positions 1 and 2. Keys other
    // than entry are ignored, and the region argument is copied into each track.
    auto mixed = parse_itunes_feed(Json::parse(R"({"feed": {"author": {}, "entry": [1, {"im:name": {"label": "B"}}]}})"),
                                   "global");
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->size(), 2u);
    EXPECT_EQ((*mixed)[0].rank, 1u);
    EXPECT_EQ((*mixed)[1].rank, 2u);
    EXPECT_EQ((*mixed)[1].title, "B");
    EXPECT_EQ((*mixed)[1].region, "global");
}

}  // namespace
}  // namespace wavelark
