#pragma once
// Any decoded image to a 240x240 cover by nearest-neighbour sampling.
#include "platform/formats/image_codec.hpp"
#include "records/cover_image.hpp"

namespace wavelark {

// Grey spreads to R, G and B; a missing alpha is 255; 16-bit samples v give (v + 128) / 257.
// An empty image gives transparent black; a 240x240 image is copied as it is.
CoverImage scale_cover(const DecodedImage& image);

}  // namespace wavelark
