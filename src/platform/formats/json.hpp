#pragma once
// JSON values. `Json` is the generic value tree; `OrderedJson` keeps the key order it was built in,
// for files whose key order is part of their format.
#include <nlohmann/json.hpp>
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/os/result.hpp"

namespace wavelark {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Real documents nest a few dozen levels at most.
inline constexpr size_t kMaxJsonDepth = 128;
// A value tree costs up to about 30 times its text when the text is made of empty containers. A
// document may build a tree of this many bytes per byte of its text, or of kJsonTreeAllowance
// bytes, whichever is more: real answers, far smaller than the answer caps, always fit, and a
// hostile one just inside an 8 MiB cap stops at 64 MiB (the two chart feeds are parsed side by
// side).
inline constexpr size_t kMaxJsonTreeBytesPerTextByte = 8;
inline constexpr size_t kJsonTreeAllowance = 32u << 20;

// The whole text must be one JSON value with only white space around it. A document nested deeper
// than kMaxJsonDepth, or whose tree would outgrow its budget, counts as malformed: both are found
// while the tree is built, before it can fill memory. `callback` sees the parse events as
// nlohmann's parser callback does.
Result<Json> parse_json_document(std::string_view text, const Json::parser_callback_t& callback = nullptr);

// parse_json_document without the error text.
std::optional<Json> parse_json(std::string_view text);

}  // namespace wavelark
