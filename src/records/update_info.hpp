#pragma once
#include <string>
#include <string_view>

namespace wavelark {

// The names the application goes by towards the update server.
inline constexpr std::string_view kAppId = "wavelark";
inline constexpr std::string_view kAppVersion = "1.3.5";

// The result of one successful update check.
struct UpdateInfo {
    std::string current_version;
    std::string latest_version;
    std::string download_url;
    std::string notes;
    bool has_update = false;
    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

}  // namespace wavelark
