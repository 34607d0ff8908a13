#pragma once
// UTF-8 and Unicode helpers.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wavelark {

bool is_valid_utf8(std::string_view text);
// Full Unicode lower-casing (multi-character mappings included); invalid input is returned as it is.
std::string to_lower_unicode(std::string_view text);
// Removes Unicode white space at both ends.
std::string_view trim_unicode(std::string_view text);
// Full Unicode upper-casing (ß gives SS); invalid input is returned as it is.
std::string to_upper_unicode(std::string_view text);
// A letter or digit of any script: the Alphabetic property or a numeric category.
bool is_unicode_alphanumeric(char32_t cp);
// Decodes the character at byte `pos` into `cp` and returns its length in bytes; 0 at the end of
// the text or on an invalid sequence.
size_t next_utf8_char(std::string_view text, size_t pos, char32_t& cp);
// The parts of the text between the separators, empty ones included: "a//b" gives "a", "" and "b".
std::vector<std::string_view> split_text(std::string_view text, char separator);

}  // namespace wavelark
