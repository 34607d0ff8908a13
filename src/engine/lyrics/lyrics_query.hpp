#pragma once
// Names and queries of the lyrics lookup: cache file stems, the cleaned title and artist, and the
// LRCLIB request URLs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wavelark {

// Every character that is not a letter or digit of any script becomes "_".
std::string sanitize_file_stem(std::string_view text);

// "{artist}_{title}.lrc" of the sanitised artist and title.
std::string lyrics_cache_file_name(std::string_view artist, std::string_view title);

// The title before the first "(" or "-", trimmed.
std::string lyrics_title(std::string_view title);
// The artist before the first ",", "&" or "feat" (any case), trimmed.
std::string lyrics_artist(std::string_view artist);

// "{base}/api/get?artist_name=..&track_name=..[&duration=..]".
std::string lrclib_url_by_artist(std::string_view base, std::string_view artist, std::string_view title,
                                 std::optional<uint32_t> duration_secs);
// "{base}/api/get?track_name=..".
std::string lrclib_url_by_title(std::string_view base, std::string_view title);

}  // namespace wavelark
