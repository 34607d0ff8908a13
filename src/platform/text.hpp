#pragma once
// UTF-8 and Unicode helpers.
#include <string>
#include <string_view>

namespace wavelark {

bool is_valid_utf8(std::string_view text);
// Full Unicode lower-casing (multi-character mappings included); invalid input is returned as it is.
std::string to_lower_unicode(std::string_view text);
// Removes Unicode white space at both ends.
std::string_view trim_unicode(std::string_view text);

}  // namespace wavelark
