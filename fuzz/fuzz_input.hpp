#pragma once
// Shared helpers of the fuzz targets: the input as text or bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace wavelark::fuzz {

inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const uint8_t> as_bytes(const uint8_t* data, size_t size) { return {data, size}; }

}  // namespace wavelark::fuzz
