#pragma once
// Where a cover's decoded pixels are kept on disk: one raw 230,400-byte file per cover URL.
#include <cstdint>
#include <string>
#include <string_view>

namespace wavelark {

inline constexpr std::string_view kDefaultCoverCacheDir = "cache/covers";

// djb2 over the URL's bytes (h = h * 33 + b from 5381), wrapping modulo 2^64.
uint64_t cover_url_hash(std::string_view url);

// "{folder}/{hash as 16 lower-case hex digits}.bin".
std::string cover_cache_path(std::string_view url, std::string_view folder = kDefaultCoverCacheDir);

}  // namespace wavelark
