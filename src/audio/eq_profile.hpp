#pragma once
#include <cstdint>
#include <string_view>

namespace wavelark {

enum class EqProfile : uint8_t { BassBoost, Audiophile, VocalClarity };

std::string_view eq_profile_name(EqProfile profile);          // for log lines: "BassBoost", ...
std::string_view eq_display_name(EqProfile profile);          // status line after a switch
std::string_view eq_short_label(EqProfile profile);           // chip of the now-playing screen
std::string_view eq_filter_chain(EqProfile profile);          // ffmpeg "-af" value
EqProfile eq_profile_after(EqProfile profile);                // BassBoost -> Audiophile -> VocalClarity -> BassBoost

}  // namespace wavelark
