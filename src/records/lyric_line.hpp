#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wavelark {

struct LyricLine {
    std::string text;  // never empty
    uint32_t start_ms = 0;
    uint32_t end_ms = 0;
    friend bool operator==(const LyricLine&, const LyricLine&) = default;
};

// A lyrics list sorted by start_ms, shared read-only once built; null stands for "no lyrics".
using LyricsList = std::shared_ptr<const std::vector<LyricLine>>;

}  // namespace wavelark
