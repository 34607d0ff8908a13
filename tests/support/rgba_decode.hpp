#pragma once
// Any PNG or JPEG as 8-bit RGBA, for tests that compare whole pictures (goldens, screenshots,
// round trips); the program itself converts decoded samples by its own rules.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/formats/image_codec.hpp"

namespace wavelark::test {

// The format is told by the leading bytes; 16-bit samples keep their high byte.
inline Result<RgbaImage> decode_rgba(std::span<const uint8_t> bytes) {
    auto decoded = decode_image_native(bytes);
    if (!decoded) return std::unexpected(decoded.error());
    const uint32_t channels = channel_count(decoded->layout);
    const size_t sample_bytes = decoded->bits / 8;
    RgbaImage image;
    image.width = decoded->width;
    image.height = decoded->height;
    image.pixels.resize(size_t(image.width) * image.height * 4);
    const uint8_t* in = decoded->samples.data();
    uint8_t* out = image.pixels.data();
    for (size_t i = 0, n = size_t(image.width) * image.height; i < n; ++i, in += channels * sample_bytes, out += 4) {
        const bool gray = channels <= 2;
        out[0] = in[0];
        out[1] = gray ? in[0] : in[sample_bytes];
        out[2] = gray ? in[0] : in[2 * sample_bytes];
        out[3] = channels == 2 ? in[sample_bytes] : channels == 4 ? in[3 * sample_bytes] : 0xff;
    }
    return image;
}

}  // namespace wavelark::test
