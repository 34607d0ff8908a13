/*
 * Percent-encodes text byte by byte, keeping only ASCII letters, digits and "-._~" unchanged.
 * Every other byte becomes "%" followed by the upper-case hex digits of its high and low halves.
 */
#include "platform/net/percent_encode.hpp"

namespace wavelark {

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // Example: a space gives "%20", and "é" (UTF-8 bytes 0xC3 0xA9) gives "%C3%A9".
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

}  // namespace wavelark
