/*
 * Turns a value into a single shell word. A value made only of characters the shell reads
 * literally stays bare. Any other value is wrapped in single quotes, with each embedded quote
 * spliced out and back in.
 */
#include "platform/os/shell_quote.hpp"

namespace wavelark {
namespace {

bool is_plain_shell_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '_': case '-': case '.': case '/': case ':': case '@': case '%': case '+': case ',':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string shell_quote(std::string_view value) {
    std::string quoted;
    // This is only a lower bound: each embedded quote adds three more characters.
    quoted.reserve(value.size() + 2);
    quoted.push_back('\'');
    for (char c : value) {
        if (c == '\'') {
            // For example, it's becomes 'it'\''s'. Nothing is special inside single quotes, so no
            // other character needs escaping.
            quoted += "'\\''";
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

std::string shell_word(std::string_view value) {
    // Without the two quotes, an empty value would vanish from the command line instead of
    // arriving as an empty argument.
    if (value.empty()) return "''";
    for (char c : value) {
        if (!is_plain_shell_char(c)) return shell_quote(value);
    }
    return std::string(value);
}

}  // namespace wavelark
