/*
 * Checks that a cover URL maps to a cache file named by a 64-bit hash of its bytes, written as 16
 * lowercase hex digits with a ".bin" suffix under the given folder, or under cache/covers when
 * none is given.
 */
#include "engine/cover_art/cover_cache.hpp"

#include <gtest/gtest.h>

namespace wavelark {
namespace {

TEST(CoverCache, PathIsTheZeroPaddedHashOfTheUrl) {
    struct Case {
        std::string url;
        std::string folder;
        std::string path;
    };
    const Case cases[] = {
        {"abc", "cache/covers", "cache/covers/000000000b885c8b.bin"},
        {"", "cache/covers", "cache/covers/0000000000001505.bin"},  // 5381
        {"a", "/tmp/x", "/tmp/x/000000000002b606.bin"},            // 5381 * 33 + 97
    };
    for (const auto& c : cases) EXPECT_EQ(cover_cache_path(c.url, c.folder), c.path) << c.url;
    EXPECT_EQ(cover_cache_path("abc"), "cache/covers/000000000b885c8b.bin");
}

TEST(CoverCache, HashWrapsAndTakesBytesAsUnsigned) {
    // Reference: the same recurrence over the bytes, in 64-bit arithmetic that wraps.
    const std::string url =
        "https://is1-ssl.mzstatic.com/image/thumb/Music221/v4/17/0e/f9/170ef9c5/24UMGIM85738.rgb.jpg/170x170bb.jpg?ẞ=ü";
    uint64_t h = 5381;
    for (unsigned char b : url) h = h * 33 + b;
    EXPECT_EQ(cover_url_hash(url), h);
    EXPECT_NE(cover_url_hash(url), cover_url_hash(url + "x"));
    // A byte of 0xFF counts as 255, not -1.
    EXPECT_EQ(cover_url_hash("\xff"), 5381u * 33u + 255u);
    const std::string path = cover_cache_path(url, "d");
    // Every URL gives "d/", 16 hex digits and ".bin": 2 + 16 + 4 = 22 characters, so a hash is
    // never cut short or padded past 16 digits.
    EXPECT_EQ(path.size(), std::string("d/").size() + 16 + 4);
    // Searching from index 2, the first non-hex character is the '.' at 18, so all 16 digits are
    // hex.
    EXPECT_EQ(path.find_first_not_of("0123456789abcdef", 2), 18u);
}

}  // namespace
}  // namespace wavelark
