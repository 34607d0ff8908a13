/*
 * Parses text into a Json value without exceptions; a failed parse gives none.
 */
#include "platform/json.hpp"

namespace wavelark {

std::optional<Json> parse_json(std::string_view text) {
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace wavelark
