#pragma once
// Base64 decoding with the standard alphabet and required padding (RFC 4648, section 4).
#include <string>
#include <string_view>

#include "platform/os/result.hpp"

namespace wavelark {

// Strict: the length must be a multiple of four, "=" may only end the text (at most two), and the
// unused low bits of the last data character must be zero. No white space is accepted.
Result<std::string> decode_base64(std::string_view text);

}  // namespace wavelark
