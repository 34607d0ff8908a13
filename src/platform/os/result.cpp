/*
 * Turns an errno value into the C library's text for it, through strerror.
 */
#include "platform/os/result.hpp"

#include <cstring>

namespace wavelark {

// Copying into a std::string keeps the text even if a later strerror call reuses its buffer.
std::string errno_text(int err) { return std::strerror(err); }

}  // namespace wavelark
