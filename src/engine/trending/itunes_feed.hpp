#pragma once
// The iTunes RSS top-songs feeds: requesting one feed and turning its entries into chart entries.
#include <string>
#include <string_view>
#include <vector>

#include "engine/trending/trending_store.hpp"
#include "platform/net/http.hpp"
#include "platform/formats/json.hpp"
#include "platform/os/result.hpp"

namespace wavelark {

inline constexpr std::string_view kVietnamFeedPath = "/vn/rss/topsongs/limit=50/json";
inline constexpr std::string_view kGlobalFeedPath = "/us/rss/topsongs/limit=50/json";

// Every left-to-right, non-overlapping, case-sensitive occurrence of `pattern` becomes "170x170bb.jpg".
std::string normalize_cover_size(std::string_view text, std::string_view pattern);

// One feed element at 0-based `index`; elements of any JSON type give an entry, with defaults.
TrendingTrack feed_entry_to_track(const Json& entry, size_t index, std::string_view region);

// {"feed": {"entry": [...]}} to chart entries; any other shape fails.
Result<std::vector<TrendingTrack>> parse_itunes_feed(const Json& document, std::string_view region);

// GET the feed, require a 2xx status and a JSON body, then parse it.
Result<std::vector<TrendingTrack>> fetch_chart(const HttpClient& client, const std::string& url,
                                               std::string_view region);

}  // namespace wavelark
