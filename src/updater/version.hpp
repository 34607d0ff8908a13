#pragma once
// Version texts compared by their numbers, whatever separates them.
#include <cstdint>
#include <string_view>
#include <vector>

namespace wavelark {

// The decimal numbers in the text, in order; every non-digit separates. Numbers that do not fit in
// 32 bits are dropped.
std::vector<uint32_t> parse_version_numbers(std::string_view text);

// True when `latest` is numerically greater than `current`; missing positions count as 0.
bool is_newer_version(std::string_view latest, std::string_view current);

}  // namespace wavelark
