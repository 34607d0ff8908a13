/*
 * Builds JSON text shaped like an iTunes RSS top-songs feed, for tests to give the media jobs
 * instead of the real service. itunes_feed_entry makes one song entry whose varying fields are all
 * derived from the region and a number, so each entry is distinct and predictable. itunes_feed
 * numbers `count` such entries from 1, wraps them in the feed's outer object and serializes the
 * whole document.
 */
#pragma once
// Answers in the formats of the outside services the media jobs talk to.
#include <string>

#include "platform/formats/json.hpp"

namespace wavelark::test {

// One entry of an iTunes RSS top-songs feed, as the service writes it.
inline Json itunes_feed_entry(const std::string& region, int n) {
    // The numeric id appears twice, in the id label's URL and in its im:id attribute; for n = 3
    // both read 1000003.
    const std::string id = std::to_string(1000000 + n);
    // Base of the three artwork URLs; for region "us" and n = 2 the largest is
    // .../Music/v4/us/2/170x170bb.png, with a height attribute of "170".
    const std::string art = "https://is1-ssl.mzstatic.com/image/thumb/Music/v4/" + region + "/" + std::to_string(n);
    // Fields not built from region or n, such as price, rights, category and release date, are the
    // same in every entry. The title label joins song and artist, as in "us Song 2 - Artist 2".
    // The second element of the link array is the preview enclosure, whose URL also carries region
    // and n.
    Json entry = {
        {"im:name", {{"label", region + " Song " + std::to_string(n)}}},
        {"im:image",
         Json::array({{{"label", art + "/55x55bb.png"}, {"attributes", {{"height", "55"}}}},
                      {{"label", art + "/60x60bb.png"}, {"attributes", {{"height", "60"}}}},
                      {{"label", art + "/170x170bb.png"}, {"attributes", {{"height", "170"}}}}})},
        {"im:collection",
         {{"im:name", {{"label", region + " Album " + std::to_string(n)}}},
          {"link", {{"attributes", {{"rel", "alternate"}, {"type", "text/html"}, {"href", "https://music.apple.com/a"}}}}},
          {"im:contentType", {{"attributes", {{"term", "Album"}, {"label", "Album"}}}}}}},
        {"im:price", {{"label", "$1.29"}, {"attributes", {{"amount", "1.29"}, {"currency", "USD"}}}}},
        {"im:contentType", {{"im:contentType", {{"attributes", {{"term", "Track"}, {"label", "Track"}}}}},
                            {"attributes", {{"term", "Music"}, {"label", "Music"}}}}},
        {"rights", {{"label", "℗ 2024 Label"}}},
        {"title", {{"label", region + " Song " + std::to_string(n) + " - Artist " + std::to_string(n)}}},
        {"link",
         Json::array({{{"attributes", {{"rel", "alternate"}, {"type", "text/html"}, {"href", "https://music.apple.com/s"}}}},
                      {{"im:duration", {{"label", "30000"}}},
                       {"attributes",
                        {{"title", "Preview"},
                         {"rel", "enclosure"},
                         {"type", "audio/x-m4a"},
                         {"href", "https://audio-ssl.itunes.apple.com/" + region + "/" + std::to_string(n) + ".m4a"},
                         {"im:assetType", "preview"}}}}})},
        {"id", {{"label", "https://music.apple.com/song/" + id}, {"attributes", {{"im:id", id}}}}},
        {"im:artist", {{"label", "Artist " + std::to_string(n)}, {"attributes", {{"href", "https://music.apple.com/ar"}}}}},
        {"category", {{"attributes", {{"im:id", "14"}, {"term", "Pop"}, {"scheme", "https://x"}, {"label", "Pop"}}}}},
        {"im:releaseDate", {{"label", "2024-05-01T00:00:00-07:00"}, {"attributes", {{"label", "May 1, 2024"}}}}},
    };
    // The entry is returned as a Json value rather than text, so itunes_feed can push it into its
    // array.
    return entry;
}

// A whole feed document with `count` entries.
inline std::string itunes_feed(const std::string& region, int count) {
    Json entries = Json::array();
    // Entries are numbered from 1 to count; a count of zero or less leaves the entry array empty.
    for (int n = 1; n <= count; ++n) entries.push_back(itunes_feed_entry(region, n));
    // The feed's outer fields are fixed, except for the id label, which names the region. Its
    // limit=50 stays the same whatever count is.
    Json feed = {{"feed",
                  {{"author", {{"name", {{"label", "iTunes Store"}}}, {"uri", {{"label", "http://www.apple.com/itunes/"}}}}},
                   {"entry", entries},
                   {"updated", {{"label", "2024-05-01T00:00:00-07:00"}}},
                   {"rights", {{"label", "Copyright 2008 Apple Inc."}}},
                   {"title", {{"label", "iTunes Store: Top Songs"}}},
                   {"icon", {{"label", "http://itunes.apple.com/favicon.ico"}}},
                   {"link", Json::array({{{"attributes", {{"rel", "alternate"}, {"type", "text/html"}, {"href", "https://x"}}}}})},
                   {"id", {{"label", "https://itunes.apple.com/" + region + "/rss/topsongs/limit=50/json"}}}}}};
    return feed.dump();
}

}  // namespace wavelark::test
