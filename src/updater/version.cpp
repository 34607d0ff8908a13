/*
 * Splits a version text into its decimal numbers and compares two texts number by number, so
 * "1.10" is newer than "1.9" and "v2-beta3" reads as 2, 3.
 */
#include "updater/version.hpp"

#include <algorithm>

namespace wavelark {

std::vector<uint32_t> parse_version_numbers(std::string_view text) {
    std::vector<uint32_t> numbers;
    constexpr uint64_t kMax = UINT32_MAX;
    // A 64-bit accumulator holds at most UINT32_MAX times 10 plus 9 before the check, so it never
    // wraps; once too big, digits are skipped until the number ends.
    uint64_t value = 0;
    bool in_number = false;
    bool too_big = false;
    auto end_number = [&] {
        if (in_number && !too_big) numbers.push_back(static_cast<uint32_t>(value));
        value = 0;
        in_number = false;
        too_big = false;
    };
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            in_number = true;
            if (!too_big) {
                value = value * 10 + static_cast<uint64_t>(c - '0');
                if (value > kMax) too_big = true;
            }
        } else {
            end_number();
        }
    }
    // A text ending in a digit still has its last number kept.
    end_number();
    return numbers;
}

bool is_newer_version(std::string_view latest, std::string_view current) {
    const auto remote = parse_version_numbers(latest);
    const auto local = parse_version_numbers(current);
    const size_t length = std::max(remote.size(), local.size());
    // For "1.0.1" against "1", position 2 compares 1 with 0 and gives true; equal lists give
    // false.
    for (size_t i = 0; i < length; ++i) {
        uint32_t r = i < remote.size() ? remote[i] : 0;
        uint32_t l = i < local.size() ? local[i] : 0;
        if (r != l) return r > l;
    }
    return false;
}

}  // namespace wavelark
