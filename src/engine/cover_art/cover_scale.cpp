/*
 * Resamples a decoded image of any size, layout and 8- or 16-bit depth to the square RGBA cover by
 * nearest-neighbour lookup. scale_cover checks that the sample buffer is large enough and computes
 * each output column's source column once. It then finds the source row of each output row and
 * reads pixels through pixel_at, which widens every layout to RGBA, and sample, which reduces
 * 16-bit values to 8 bits.
 */
#include "engine/cover_art/cover_scale.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wavelark {
namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

uint8_t sample(const DecodedImage& image, size_t index) {
    if (image.bits == 16) {
        // The two bytes are read high byte first; adding 128 before dividing by 257 rounds to the
        // nearest level, so 65535 gives 255 and 385 gives 1.
        const uint32_t v = (uint32_t(image.samples[index * 2]) << 8) | image.samples[index * 2 + 1];
        return static_cast<uint8_t>((v + 128) / 257);
    }
    return image.samples[index];
}

Rgba pixel_at(const DecodedImage& image, uint32_t x, uint32_t y) {
    const uint32_t channels = channel_count(image.layout);
    const size_t base = (size_t(y) * image.width + x) * channels;
    switch (image.layout) {
        case PixelLayout::Gray: {
            const uint8_t v = sample(image, base);
            return {v, v, v, 255};
        }
        case PixelLayout::GrayAlpha: {
            const uint8_t v = sample(image, base);
            return {v, v, v, sample(image, base + 1)};
        }
        case PixelLayout::Rgb:
            return {sample(image, base), sample(image, base + 1), sample(image, base + 2), 255};
        case PixelLayout::Rgba:
            break;
    }
    // Rgba, and any layout value the switch does not list, reads four channels.
    return {sample(image, base), sample(image, base + 1), sample(image, base + 2), sample(image, base + 3)};
}

// min(floor((i + 0.5) * ratio), size - 1), all in 32-bit floating point.
uint32_t source_index(uint32_t i, float ratio, uint32_t size) {
    // Sampling at pixel centres: with 100 source columns the ratio is 100/240, so output 0 reads
    // column 0 and output 239 reads floor(99.79) = 99; the min keeps the index below size.
    const float position = std::floor((static_cast<float>(i) + 0.5f) * ratio);
    return std::min(static_cast<uint32_t>(position), size - 1);
}

}  // namespace

CoverImage scale_cover(const DecodedImage& image) {
    CoverImage cover;  // zero bytes: transparent black
    const uint32_t w = image.width;
    const uint32_t h = image.height;
    const size_t needed = size_t(w) * h * channel_count(image.layout) * (image.bits == 16 ? 2 : 1);
    // Without this check pixel_at would read past a short buffer; such images, like empty ones,
    // give the all-zero cover.
    if (w == 0 || h == 0 || image.samples.size() < needed) return cover;

    const float rx = static_cast<float>(w) / static_cast<float>(kCoverSize);
    const float ry = static_cast<float>(h) / static_cast<float>(kCoverSize);
    const bool same_size = w == kCoverSize && h == kCoverSize;
    uint32_t columns[kCoverSize];
    for (uint32_t x = 0; x < kCoverSize; ++x) columns[x] = same_size ? x : source_index(x, rx, w);

    uint8_t* out = cover.rgba.data();
    for (uint32_t y = 0; y < kCoverSize; ++y) {
        const uint32_t sy = same_size ? y : source_index(y, ry, h);
        for (uint32_t x = 0; x < kCoverSize; ++x) {
            const Rgba p = pixel_at(image, columns[x], sy);
            out[0] = p.r;
            out[1] = p.g;
            out[2] = p.b;
            out[3] = p.a;
            out += 4;
        }
    }
    return cover;
}

}  // namespace wavelark
