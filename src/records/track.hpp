#pragma once
// The one record by which every part of the program refers to a piece of music.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace wavelark {

struct Track {
    std::optional<size_t> rank;  // 1-based chart position; absent for search results
    std::string id;              // the only key results are matched by (byte for byte)
    std::string title;
    std::string artist;
    std::string album;
    std::string cover_url;  // may be empty; the key of the cover map
    std::string quality;
    std::optional<std::string> preview_url;
    std::optional<uint32_t> duration_secs;

    friend bool operator==(const Track&, const Track&) = default;
};

// The length shown and counted for a track the catalog gives none (chart entries among them).
inline constexpr uint32_t kAssumedTrackLengthSecs = 240;

// Tracks own all their texts, so a copy is a plain value copy.
inline Track clone_track(const Track& track) { return track; }

}  // namespace wavelark
