#pragma once
// PNG and JPEG decoding in the file's own channel layout, and PNG writing of 8-bit RGBA images.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/os/cancel_token.hpp"
#include "platform/os/result.hpp"

namespace wavelark {

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width x height x 4 bytes, row-major, red first
};

inline constexpr uint64_t kMaxDecodedImageBytes = 512ull << 20;

// An image in the channel layout and depth its file stores, for callers that convert pixels by
// their own rules: palettes are expanded, transparency chunks become alpha, grey below 8 bits
// becomes 8 bits; 16-bit samples stay 16 bits, two bytes each, most significant byte first.
enum class PixelLayout : uint8_t { Gray, GrayAlpha, Rgb, Rgba };

struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelLayout layout = PixelLayout::Rgba;
    uint8_t bits = 8;  // per channel: 8 or 16
    std::vector<uint8_t> samples;  // row-major, rows directly one after another
};

inline constexpr uint32_t channel_count(PixelLayout layout) { return static_cast<uint32_t>(layout) + 1; }

// PNG or JPEG told by the leading bytes, decoded without conversion. An image whose decoded samples
// would take more than `max_decoded_bytes` is refused from the size in its header, before anything
// is allocated for it. A JPEG whose data ends early is refused rather than filled in. `cancel`, when
// given, stops a JPEG decode between rows and between the passes of a progressive file, with a
// Cancelled error.
Result<DecodedImage> decode_image_native(std::span<const uint8_t> bytes,
                                         uint64_t max_decoded_bytes = kMaxDecodedImageBytes,
                                         const CancelToken* cancel = nullptr);

// Writes the image as PNG, created or truncated at the path.
Result<> write_png(const std::string& path, const RgbaImage& image);

}  // namespace wavelark
