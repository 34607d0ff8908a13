#pragma once
// The results background jobs hand back to the main task, one message per result.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/cover_art/cover_image.hpp"
#include "engine/lyrics/lyric_line.hpp"
#include "main/app_mode.hpp"
#include "main/track.hpp"
#include "platform/channel.hpp"
#include "updater/update_info.hpp"

namespace wavelark {

struct ChartLoaded {
    std::vector<Track> tracks;
    BrowserTab tab;
};
struct SearchResults {
    std::vector<Track> tracks;
};
struct CoverLoaded {
    std::string url;
    CoverImage image;
};
struct StreamReady {
    Track track;
    std::string url;
};
struct PlaybackError {
    std::string text;
};
struct UpdateChecked {
    std::optional<UpdateInfo> info;
};
struct UpdateInstalled {
    bool success;
    std::string text;  // the success text or the error text
};
struct LyricsLoaded {
    std::string track_id;
    LyricsList lines;  // null: none
};

using AppMessage = std::variant<ChartLoaded, SearchResults, CoverLoaded, StreamReady, PlaybackError, UpdateChecked,
                                UpdateInstalled, LyricsLoaded>;

inline constexpr size_t kAppChannelCapacity = 64;
using AppSender = Sender<AppMessage>;
using AppReceiver = Receiver<AppMessage>;

}  // namespace wavelark
