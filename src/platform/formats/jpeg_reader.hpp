#pragma once
// The JPEG half of decode_image_native: baseline and progressive files, grey or RGB out.
#include <cstdint>
#include <span>

#include "platform/formats/image_codec.hpp"
#include "platform/os/cancel_token.hpp"
#include "platform/os/result.hpp"

namespace wavelark {

// A file whose data ends before its last scan does (a cut download) or that the library cannot
// read is refused; damage the library reads past with a warning (junk before a marker, a short
// application segment) is not. `cancel`, when given, is looked at before each row and between
// the input passes of a progressive file: a decode it stops fails as Cancelled.
Result<DecodedImage> read_jpeg(std::span<const uint8_t> bytes, uint64_t max_decoded_bytes,
                               const CancelToken* cancel);

}  // namespace wavelark
