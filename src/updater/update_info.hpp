/*
 * Holds what an update check found; the defaulted equality compares it field by field.
 */
#pragma once
#include <string>

namespace wavelark {

struct UpdateInfo {
    std::string current_version;
    std::string latest_version;
    std::string download_url;
    std::string release_notes;
    bool has_update = false;
    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

}  // namespace wavelark
