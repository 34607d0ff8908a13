#pragma once
// Cover images and the map of loaded covers that the cover jobs fill and the screens draw from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace wavelark {

inline constexpr uint32_t kCoverSize = 240;
inline constexpr size_t kCoverBytes = size_t(kCoverSize) * kCoverSize * 4;  // 230400

// 240x240 RGBA pixels, 8 bits per channel, row-major; the same bytes are the disk-cache form.
struct CoverImage {
    std::vector<uint8_t> rgba = std::vector<uint8_t>(kCoverBytes);
    // Every alpha is 255: nothing under the cover shows through. Worked out when stored.
    bool opaque = false;
};

inline bool all_alpha_opaque(const std::vector<uint8_t>& rgba) {
    uint8_t all = 0xFF;
    for (size_t i = 3; i < rgba.size(); i += 4) all &= rgba[i];
    return all == 0xFF;
}

// Loaded covers by cover URL. Shared between the cover jobs and the frames behind a read-write lock,
// which the main task holds for reading while it draws a frame.
struct CoverMap {
    std::unordered_map<std::string, CoverImage> images;
    uint64_t stores = 0;  // images stored so far: what was worked out from an earlier count may be stale
};

// Stores the image under its URL, replacing an earlier one.
inline void store_cover(CoverMap& covers, std::string url, CoverImage image) {
    image.opaque = all_alpha_opaque(image.rgba);
    covers.images.insert_or_assign(std::move(url), std::move(image));
    ++covers.stores;
}

}  // namespace wavelark
