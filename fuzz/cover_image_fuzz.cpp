// Cover images: PNG or JPEG decoded, then scaled to the cover size.
#include <cstdlib>

#include "engine/cover_art/cover_scale.hpp"
#include "fuzz_input.hpp"
#include "platform/formats/image_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto image = wavelark::decode_image_native(wavelark::fuzz::as_bytes(data, size));
    if (!image) return 0;
    const uint64_t expected = uint64_t{image->width} * image->height * wavelark::channel_count(image->layout) *
                              (image->bits / 8u);
    if (image->samples.size() != expected) std::abort();
    (void)wavelark::scale_cover(*image);
    return 0;
}
