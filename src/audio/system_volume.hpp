#pragma once
// The volume the player starts with, from the device's system settings file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/os/settings.hpp"

namespace wavelark {

// The device's settings file holds a few dozen keys; anything far larger is not that file.
inline constexpr size_t kMaxSystemSettingsBytes = 64u << 10;

// 5 x min(vol, 20) from the device's settings text; 40 when the text is not a JSON document with a
// non-negative integer "vol" at its top level.
uint32_t initial_volume_percent(const std::optional<std::string>& settings_text);

// The same from the settings file itself; 40 when it cannot be read.
uint32_t read_initial_volume(const Settings& settings);

}  // namespace wavelark
