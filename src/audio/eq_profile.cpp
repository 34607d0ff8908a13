/*
 * Maps each equaliser profile to four texts (log name, display name, short label, ffmpeg filter
 * chain) through one constant table indexed by the enumeration's value. Every lookup goes through
 * row_of, which sends any value past the table to row 0, so a stray value yields the BassBoost
 * texts instead of reading past the array. Cycling uses the same rows, so profiles advance in
 * table order.
 */
#include "audio/eq_profile.hpp"

#include <array>
#include <cstddef>

namespace wavelark {
namespace {

struct ProfileTexts {
    std::string_view name;
    std::string_view display_name;
    std::string_view short_label;
    std::string_view filter_chain;
};

// One row per profile, in the order of the enumeration, which is also the cycling order.
constexpr std::array<ProfileTexts, 3> kProfiles{{
    {"BassBoost", "BASS BOOST (Trầm Ấm)", "BASS BOOST",
     "aresample=async=1000:min_hard_comp=0.100000:first_pts=0,virtualbass=cutoff=220:strength=2.2,"
     "bass=g=9:f=130:w=0.6,equalizer=f=220:t=q:w=1.2:g=4,treble=g=-4:f=5500:w=0.7,volume=2.5dB"},
    {"Audiophile", "AUDIOPHILE (Cân Bằng)", "AUDIOPHILE",
     "aresample=async=1000:min_hard_comp=0.100000:first_pts=0,bass=g=3:f=120:w=0.5,volume=3dB"},
    {"VocalClarity", "VOCAL (Rõ Giọng)", "VOCAL EQ",
     "aresample=async=1000:min_hard_comp=0.100000:first_pts=0,equalizer=f=1000:t=q:w=1.0:g=3.5,"
     "treble=g=-2:f=6000:w=0.8,volume=3dB"},
}};

size_t row_of(EqProfile profile) {
    const auto row = static_cast<size_t>(profile);
    return row < kProfiles.size() ? row : 0;
}

}  // namespace

std::string_view eq_profile_name(EqProfile profile) { return kProfiles[row_of(profile)].name; }

std::string_view eq_display_name(EqProfile profile) { return kProfiles[row_of(profile)].display_name; }

std::string_view eq_short_label(EqProfile profile) { return kProfiles[row_of(profile)].short_label; }

std::string_view eq_filter_chain(EqProfile profile) { return kProfiles[row_of(profile)].filter_chain; }

EqProfile eq_profile_after(EqProfile profile) {
    // With three rows, VocalClarity (row 2) gives (2 + 1) % 3 = 0, BassBoost; an out-of-range
    // value counts as row 0 and so yields Audiophile.
    return static_cast<EqProfile>((row_of(profile) + 1) % kProfiles.size());
}

}  // namespace wavelark
