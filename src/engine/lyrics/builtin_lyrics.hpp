#pragma once
// Lyric texts compiled into the program for a few songs, tried before the disk cache and the service.
#include <string_view>

namespace wavelark {

struct BuiltinLyrics {
    std::string_view title;  // upper case; matched as a substring of the upper-cased track title
    std::string_view lrc;
};

// Tried in this order; only the first match is used.
extern const BuiltinLyrics BUILTIN_LYRICS[4];

}  // namespace wavelark
