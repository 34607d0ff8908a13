#pragma once
// JSON values. `Json` is the generic value tree; `OrderedJson` keeps the key order it was built in,
// for files whose key order is part of their format.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace wavelark {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The whole text must be one JSON value with only white space around it; none otherwise.
std::optional<Json> parse_json(std::string_view text);

}  // namespace wavelark
