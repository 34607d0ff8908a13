#pragma once
// The main task's screen state: what the screens are drawn from. It lives beside the screens so that
// no background job can even name it; the main task owns the one instance and never shares it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/app_mode.hpp"
#include "records/lyric_line.hpp"
#include "records/track.hpp"
#include "records/update_info.hpp"

namespace wavelark {

// Where the update page's status line stands; the screens make its text (update_status_text).
enum class UpdateProgress : uint8_t {
    None,           // no line yet
    Connecting,     // a check asked for on the page is out
    Unreachable,    // the last check got no usable answer
    UpdateFound,    // the stored check result lists a newer version
    UpToDate,       // the stored check result lists no newer version
    Downloading,    // an install is running
    Installed,      // the install finished: confirming once more ends the program
    InstallFailed,  // the install ended with the error in `update_install_text`
};

struct AppState {
    std::vector<Track> list;
    std::string query;
    std::string status = "Khởi động Wavelark Native...";
    UpdateProgress update_progress = UpdateProgress::None;
    std::string update_install_text;  // the finished install's own success or error text
    std::optional<UpdateInfo> update_info;
    size_t selected = 0;
    size_t page = 0;
    size_t keyboard_row = 1;
    size_t keyboard_col = 0;
    LyricsList lyrics_lines;  // null: none
    uint32_t frame_count = 0;
    float lyrics_scroll = 0.0f;
    bool update_installing = false;
    bool update_checking = false;
    bool lyrics_view = false;
    bool lyrics_loading = false;
    AppMode mode = AppMode::List;
    BrowserTab tab = BrowserTab::TopVietnam;

    // Lyrics lists are shared read-only, so the same list is the same lines.
    friend bool operator==(const AppState&, const AppState&) = default;
};

}  // namespace wavelark
