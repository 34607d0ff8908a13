/*
 * Derives a cover's cache file from its URL alone, so the frame step and the download job reach
 * the same file: the URL's djb2 hash names a .bin file in the folder.
 */
#include "engine/cover_art/cover_cache.hpp"

#include <cstdio>

namespace wavelark {

uint64_t cover_url_hash(std::string_view url) {
    uint64_t h = 5381;
    for (char c : url) h = h * 33 + static_cast<unsigned char>(c);
    return h;
}

std::string cover_cache_path(std::string_view url, std::string_view folder) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(cover_url_hash(url)));
    std::string path(folder);
    path += '/';
    path += hex;
    path += ".bin";
    return path;
}

}  // namespace wavelark
