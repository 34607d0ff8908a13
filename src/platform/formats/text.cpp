/*
 * Validates, lower-cases, trims and splits UTF-8 text, with utf8proc doing the decoding and the
 * case tables. to_lower_unicode validates the whole text first and then trusts every decode step,
 * while trim_unicode decodes only at the two ends. trim_unicode and split_text return views into
 * the caller's text, so their results live only as long as that text.
 */
#include "platform/formats/text.hpp"

#include <utf8proc.h>

namespace wavelark {
namespace {

// The code points Unicode marks as White_Space; the default branch covers the run of fixed-width
// spaces from U+2000 to U+200A.
bool is_unicode_space(utf8proc_int32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

void append_utf8(std::string& out, utf8proc_int32_t cp) {
    utf8proc_uint8_t buffer[4];
    auto n = utf8proc_encode_char(cp, buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t cp;
        auto n = utf8proc_iterate(p, left, &cp);
        // A non-positive return is a utf8proc error for an invalid or truncated sequence, so one
        // bad byte anywhere rejects the text; empty text is valid.
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

std::string to_lower_unicode(std::string_view text) {
    // Validating first lets the loop below use each utf8proc_iterate result without checking it.
    if (!is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    auto is_letter = [](utf8proc_int32_t c) {
        auto cat = utf8proc_category(c);
        // utf8proc numbers the five letter categories Lu through Lo consecutively.
        return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO;
    };
    bool prev_is_letter = false;
    while (left > 0) {
        utf8proc_int32_t cp;
        auto n = utf8proc_iterate(p, left, &cp);
        p += n;
        left -= n;
        const bool letter = is_letter(cp);
        if (cp == 0x0130) {  // İ lower-cases to i followed by a combining dot above
            out += "i\xCC\x87";
        } else if (cp == 0x03A3) {
            // Capital sigma: final form at the end of a word, else the ordinary small sigma.
            bool next_is_letter = false;
            if (left > 0) {
                utf8proc_int32_t next;
                if (utf8proc_iterate(p, left, &next) > 0) next_is_letter = is_letter(next);
            }
            // Example: in "ΟΔΟΣ" the last Σ follows a letter and ends the text, so it becomes ς; a
            // lone "Σ" has no letter before it and becomes σ.
            append_utf8(out, prev_is_letter && !next_is_letter ? 0x03C2 : 0x03C3);
        } else {
            append_utf8(out, utf8proc_tolower(cp));
        }
        // Taken from the input character, not its lowered form, so the sigma rule looks at the
        // original text.
        prev_is_letter = letter;
    }
    return out;
}

std::string_view trim_unicode(std::string_view text) {
    auto* base = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    size_t begin = 0;
    size_t end = text.size();
    // Leading white space.
    while (begin < end) {
        utf8proc_int32_t cp;
        auto n = utf8proc_iterate(base + begin, static_cast<utf8proc_ssize_t>(end - begin), &cp);
        if (n <= 0 || !is_unicode_space(cp)) break;
        begin += static_cast<size_t>(n);
    }
    // Trailing white space: step back to the start of the last character each time.
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        utf8proc_int32_t cp;
        auto n = utf8proc_iterate(base + start, static_cast<utf8proc_ssize_t>(end - start), &cp);
        // If the bytes from start to end are not exactly one valid character, trimming stops and
        // that tail stays in the result.
        if (n <= 0 || static_cast<size_t>(n) != end - start || !is_unicode_space(cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_text(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    // A text ending in a separator gives a final empty part, and a text with no separator is its
    // own only part.
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace wavelark
