#pragma once
// Percent-encoding of a query value as the music services expect it.
#include <string>
#include <string_view>

namespace wavelark {

// Every byte except ASCII letters, digits and "-._~" becomes "%XX" (upper-case hex).
std::string percent_encode(std::string_view text);

}  // namespace wavelark
