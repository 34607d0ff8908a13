#pragma once
// From a track's title and artist to the text every stream source searches for and the cache key.
#include <string>
#include <string_view>

namespace wavelark {

// The artist up to the first "&", ",", "/" or ";", trimmed.
std::string primary_artist(std::string_view artist);

// The title without a leading track number and without bracketed noise such as "(Official Video)".
std::string clean_title(std::string_view title);

struct ResolverQuery {
    std::string key;    // lower case: "{artist} - {title}"
    std::string query;  // as written: "{artist} {title}"
};

ResolverQuery make_resolver_query(std::string_view title, std::string_view artist);

}  // namespace wavelark
