#include "audio/eq_profile.hpp"

namespace wavelark {

std::string_view eq_profile_name(EqProfile profile) {
    switch (profile) {
        case EqProfile::BassBoost: return "BassBoost";
        case EqProfile::Audiophile: return "Audiophile";
        case EqProfile::VocalClarity: return "VocalClarity";
    }
    return "BassBoost";
}

std::string_view eq_display_name(EqProfile profile) {
    switch (profile) {
        case EqProfile::BassBoost: return "BASS BOOST (Trầm Ấm)";
        case EqProfile::Audiophile: return "AUDIOPHILE (Cân Bằng)";
        case EqProfile::VocalClarity: return "VOCAL (Rõ Giọng)";
    }
    return "BASS BOOST (Trầm Ấm)";
}

std::string_view eq_short_label(EqProfile profile) {
    switch (profile) {
        case EqProfile::BassBoost: return "BASS BOOST";
        case EqProfile::Audiophile: return "AUDIOPHILE";
        case EqProfile::VocalClarity: return "VOCAL EQ";
    }
    return "BASS BOOST";
}

std::string_view eq_filter_chain(EqProfile profile) {
    switch (profile) {
        case EqProfile::BassBoost:
            return "aresample=async=1000:min_hard_comp=0.100000:first_pts=0,virtualbass=cutoff=220:strength=2.2,"
                   "bass=g=9:f=130:w=0.6,equalizer=f=220:t=q:w=1.2:g=4,treble=g=-4:f=5500:w=0.7,volume=2.5dB";
        case EqProfile::Audiophile:
            return "aresample=async=1000:min_hard_comp=0.100000:first_pts=0,bass=g=3:f=120:w=0.5,volume=3dB";
        case EqProfile::VocalClarity:
            return "aresample=async=1000:min_hard_comp=0.100000:first_pts=0,equalizer=f=1000:t=q:w=1.0:g=3.5,"
                   "treble=g=-2:f=6000:w=0.8,volume=3dB";
    }
    return {};
}

EqProfile eq_profile_after(EqProfile profile) {
    switch (profile) {
        case EqProfile::BassBoost: return EqProfile::Audiophile;
        case EqProfile::Audiophile: return EqProfile::VocalClarity;
        case EqProfile::VocalClarity: return EqProfile::BassBoost;
    }
    return EqProfile::BassBoost;
}

}  // namespace wavelark
