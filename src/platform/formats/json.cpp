#include "platform/formats/json.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace wavelark {
namespace {

// What the tree spends on each part, a little above what the library allocates on a 64-bit
// machine: a value's slot, the containers' own records, a member's map node with its key, and
// the heap text of strings too long to be kept inline.
constexpr size_t kValueBytes = 16;
constexpr size_t kArrayBytes = 48;
constexpr size_t kObjectBytes = 64;
constexpr size_t kMemberBytes = 80;
constexpr size_t kInlineText = 15;
constexpr size_t kHeapTextOverhead = 17;

size_t heap_text_bytes(const std::string& text) {
    return text.size() > kInlineText ? text.size() + kHeapTextOverhead : 0;
}

// Passes every event on to the library's tree builder, after counting nesting depth and the tree's
// cost; an event past either bound stops the parse before the builder allocates for it.
template <class Builder>
class BoundedBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    BoundedBuilder(Builder& builder, size_t budget) : builder_(builder), budget_(budget) {}

    bool null() { return spend(kValueBytes) && builder_.null(); }
    bool boolean(bool value) { return spend(kValueBytes) && builder_.boolean(value); }
    bool number_integer(number_integer_t value) { return spend(kValueBytes) && builder_.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return spend(kValueBytes) && builder_.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) {
        return spend(kValueBytes) && builder_.number_float(value, text);
    }
    bool string(string_t& value) { return spend(kValueBytes + heap_text_bytes(value)) && builder_.string(value); }
    bool binary(binary_t& value) { return spend(kValueBytes + value.size()) && builder_.binary(value); }
    bool key(string_t& name) { return spend(kMemberBytes + heap_text_bytes(name)) && builder_.key(name); }
    bool start_object(std::size_t size) { return enter() && spend(kValueBytes + kObjectBytes) && builder_.start_object(size); }
    bool start_array(std::size_t size) { return enter() && spend(kValueBytes + kArrayBytes) && builder_.start_array(size); }
    bool end_object() {
        --depth_;
        return builder_.end_object();
    }
    bool end_array() {
        --depth_;
        return builder_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        if (error_.empty()) error_ = error.what();
        return false;
    }

    const std::string& error() const { return error_; }

private:
    bool enter() {
        if (++depth_ <= kMaxJsonDepth) return true;
        error_ = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    bool spend(size_t bytes) {
        spent_ += bytes;
        if (spent_ <= budget_) return true;
        error_ = "JSON document too large for its " + std::to_string(budget_) + "-byte budget";
        return false;
    }

    Builder& builder_;
    size_t budget_;
    size_t depth_ = 0;
    size_t spent_ = 0;
    std::string error_;
};

template <class Builder>
Result<Json> build(std::string_view text, Builder& builder) {
    BoundedBuilder<Builder> bounded(builder, std::max(text.size() * kMaxJsonTreeBytesPerTextByte, kJsonTreeAllowance));
    if (!Json::sax_parse(text, &bounded, nlohmann::detail::input_format_t::json, /*strict=*/true)) {
        return fail(ErrorKind::BadData, bounded.error().empty() ? std::string("invalid JSON") : bounded.error());
    }
    return {};
}

}  // namespace

Result<Json> parse_json_document(std::string_view text, const Json::parser_callback_t& callback) {
    Json value;
    if (callback) {
        nlohmann::detail::json_sax_dom_callback_parser<Json> builder(value, callback, /*allow_exceptions=*/false);
        if (auto built = build(text, builder); !built) return std::unexpected(built.error());
        if (value.is_discarded()) value = nullptr;  // the callback dropped the whole document
    } else {
        nlohmann::detail::json_sax_dom_parser<Json> builder(value, /*allow_exceptions=*/false);
        if (auto built = build(text, builder); !built) return std::unexpected(built.error());
    }
    return value;
}

std::optional<Json> parse_json(std::string_view text) {
    auto value = parse_json_document(text);
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace wavelark
