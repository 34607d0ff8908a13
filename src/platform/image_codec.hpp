#pragma once
// PNG and JPEG decoding to 8-bit RGBA, and PNG writing of 8-bit RGBA images.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace wavelark {

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width x height x 4 bytes, row-major, red first
};

inline constexpr uint64_t kMaxDecodedImageBytes = 512ull << 20;

// The format is told by the leading bytes. An image whose decoded form would exceed 512 MiB is refused.
Result<RgbaImage> decode_image(std::span<const uint8_t> bytes);

// Writes the image as PNG, created or truncated at the path.
Result<> write_png(const std::string& path, const RgbaImage& image);

}  // namespace wavelark
