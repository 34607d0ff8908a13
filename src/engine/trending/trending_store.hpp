#pragma once
// The two chart lists, exactly as the feeds gave them, and the chart cache file that carries them
// from one run to the next.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/formats/utc_time.hpp"
#include "records/track.hpp"

namespace wavelark {

// A cache of two 50-entry charts takes about 60 KB; a file far past that is not one the refresh wrote.
inline constexpr size_t kMaxChartCacheBytes = 4u << 20;

struct TrendingTrack {
    std::string id;
    size_t rank = 0;
    std::string title;
    std::string artist;
    std::string album;
    std::string cover_url;
    std::optional<std::string> preview_url;
    std::string region;
    friend bool operator==(const TrendingTrack&, const TrendingTrack&) = default;
};

struct TrendingStore {
    std::vector<TrendingTrack> vietnam;
    std::vector<TrendingTrack> global;
    std::optional<UtcTime> last_updated;
    friend bool operator==(const TrendingStore&, const TrendingStore&) = default;
};

std::vector<Track> chart_entries_to_tracks(const std::vector<TrendingTrack>& entries);

// The list a chart tab shows: the stored chart, or the built-in one when the store has none.
std::vector<Track> chart_list_for_vietnam(const TrendingStore& store);
std::vector<Track> chart_list_for_global(const TrendingStore& store);

// The cache file's text: pretty-printed JSON, two-space indent, no final line feed.
std::string write_trending_store(const TrendingStore& store);
// The whole text must pass every reading rule, or nothing is taken from it.
std::optional<TrendingStore> read_trending_store(std::string_view text);

}  // namespace wavelark
