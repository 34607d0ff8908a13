#include "engine/tidal/base64.hpp"

#include <cstdint>

namespace wavelark {
namespace {

int sextet(char ch) {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return -1;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return fail(ErrorKind::BadData, "Invalid input length");
    size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    if (padding > 2) return fail(ErrorKind::BadData, "Invalid padding");
    const size_t data_chars = text.size() - padding;

    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < data_chars; ++i) {
        const int value = sextet(text[i]);
        if (value < 0) return fail(ErrorKind::BadData, "Invalid symbol at offset " + std::to_string(i));
        acc = (acc << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFFu));
        }
    }
    // What is left over must be zero: it carries no data.
    if (bits > 0 && (acc & ((1u << bits) - 1u)) != 0) return fail(ErrorKind::BadData, "Invalid last symbol");
    return out;
}

}  // namespace wavelark
