/*
 * Turns the device's system settings file into the player's starting volume: read_initial_volume
 * reads it within kMaxSystemSettingsBytes, and initial_volume_percent maps the top-level "vol"
 * step to a percentage.
 */
#include "audio/system_volume.hpp"

#include <algorithm>

#include "platform/os/files.hpp"
#include "platform/formats/json.hpp"

namespace wavelark {

uint32_t initial_volume_percent(const std::optional<std::string>& settings_text) {
    constexpr uint32_t kDefaultStep = 8;
    uint64_t step = kDefaultStep;
    if (settings_text) {
        if (auto doc = parse_json(*settings_text); doc && doc->is_object()) {
            auto vol = doc->find("vol");
            if (vol != doc->end() && vol->is_number_unsigned()) step = vol->get<uint64_t>();
        }
    }
    // Clamping before the multiply keeps the result at most 100, so the cast never truncates: 13
    // gives 65, 500 gives 100.
    return static_cast<uint32_t>(5 * std::min<uint64_t>(step, 20));
}

uint32_t read_initial_volume(const Settings& settings) {
    auto text = read_file(settings.system_settings_file, kMaxSystemSettingsBytes);
    return initial_volume_percent(text ? std::optional<std::string>(std::move(*text)) : std::nullopt);
}

}  // namespace wavelark
