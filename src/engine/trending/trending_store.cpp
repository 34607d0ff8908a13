/*
 * Reads and writes the chart cache file and turns stored chart entries into display tracks.
 * Writing produces an object with vietnam, global and last_updated in that order; reading also
 * accepts a three-element array in the same order. Reading rejects the whole text on invalid
 * UTF-8, a parse failure, a known key repeated where DuplicateKeyFinder looks, or any entry that
 * breaks a field rule. chart_list_for_vietnam and chart_list_for_global use the built-in charts
 * when a list is empty.
 */
#include "engine/trending/trending_store.hpp"

#include <array>
#include <limits>
#include <set>

#include "engine/trending/builtin_charts.hpp"
#include "platform/formats/json.hpp"
#include "platform/formats/text.hpp"

namespace wavelark {
namespace {

// Top-level keys whose repetition rejects the file; other top-level keys are ignored by the reader
// and may repeat.
constexpr std::array<std::string_view, 3> kStoreKeys = {"vietnam", "global", "last_updated"};
// The order matters: read_entry takes element i of an array entry as field i, and looks up object
// entries by these names.
constexpr std::array<std::string_view, 8> kEntryKeys = {"id",        "rank",        "title",  "artist",
                                                         "album",     "cover_url",   "preview_url", "region"};

template <size_t N>
bool is_one_of(const std::array<std::string_view, N>& keys, std::string_view key) {
    for (auto k : keys)
        if (k == key) return true;
    return false;
}

// A SAX pass that finds a known key written twice in the store object or in an entry object.
// Keys of skipped values may repeat freely.
class DuplicateKeyFinder : public nlohmann::json_sax<Json> {
public:
    bool duplicate_found() const { return duplicate_; }

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    // The key is recorded before the check so child_role knows which value opens next; returning
    // false halts the pass, and sax_parse then reports failure.
    bool key(string_t& name) override {
        Frame& frame = frames_.back();
        frame.key = name;
        const bool known = (frame.role == Role::Store && is_one_of(kStoreKeys, name)) ||
                           (frame.role == Role::Entry && is_one_of(kEntryKeys, name));
        if (known && !frame.seen.insert(name).second) {
            duplicate_ = true;
            return false;
        }
        return true;
    }
    // Any syntax error stops the pass and makes sax_parse return false.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Role { Store, List, Entry, Other };
    // One frame per open object or array: key is the most recent key, index counts child values
    // finished so far, and seen holds the known keys already met in this object.
    struct Frame {
        bool is_object;
        Role role;
        std::string key;
        size_t index = 0;
        std::set<std::string> seen;
    };

    // Under a store object only the values of vietnam and global are lists; under a store array
    // only elements 0 and 1 are, matching read_trending_store's array form. Only the elements of a
    // list array are entries. With no parent, the value is the root.
    Role child_role() const {
        if (frames_.empty()) return Role::Store;
        const Frame& parent = frames_.back();
        switch (parent.role) {
            case Role::Store:
                if (parent.is_object) return parent.key == "vietnam" || parent.key == "global" ? Role::List : Role::Other;
                // Example: in [[...], [...], "..."] the third element opens when index is 2 and
                // gets Other.
                return parent.index < 2 ? Role::List : Role::Other;
            case Role::List:
                return parent.is_object ? Role::Other : Role::Entry;
            default:
                return Role::Other;
        }
    }
    bool open(bool is_object) {
        frames_.push_back(Frame{is_object, child_role(), {}, 0, {}});
        return true;
    }
    bool close() {
        frames_.pop_back();
        // A closed container counts as one finished value of its parent, just as a scalar does.
        return scalar();
    }
    bool scalar() {
        if (!frames_.empty()) ++frames_.back().index;
        return true;
    }

    std::vector<Frame> frames_;
    bool duplicate_ = false;
};

std::optional<std::string> required_string(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<size_t> machine_word(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<uint64_t>();
        // Values larger than size_t are rejected rather than truncated; this matters only where
        // size_t is narrower than 64 bits.
        if (n > std::numeric_limits<size_t>::max()) return std::nullopt;
        return static_cast<size_t>(n);
    }
    // Negative integers and floating-point numbers such as 1.0 fail; among signed integers only
    // zero passes.
    if (value.is_number_integer() && value.get<int64_t>() == 0) return 0;  // "-0"
    return std::nullopt;
}

// Missing or null: absent; a string: present; anything else fails.
bool optional_string(const Json* value, std::optional<std::string>& out) {
    if (value == nullptr || value->is_null()) {
        out.reset();
        return true;
    }
    if (!value->is_string()) return false;
    out = value->get<std::string>();
    return true;
}

// Accepts an 8-element array in kEntryKeys order, or an object read by those names with extra keys
// ignored. id, title, artist, album, cover_url and region must be strings, rank a non-negative
// integer, and preview_url a string, null or missing; one bad field rejects the entry.
std::optional<TrendingTrack> read_entry(const Json& value) {
    TrendingTrack entry;
    const Json* fields[8] = {};
    if (value.is_array()) {
        if (value.size() != 8) return std::nullopt;
        for (size_t i = 0; i < 8; ++i) fields[i] = &value[i];
    } else if (value.is_object()) {
        for (size_t i = 0; i < 8; ++i) {
            auto it = value.find(std::string(kEntryKeys[i]));
            if (it != value.end()) fields[i] = &*it;
        }
    } else {
        return std::nullopt;
    }
    auto text = [&](size_t i, std::string& out) {
        if (fields[i] == nullptr) return false;
        auto s = required_string(*fields[i]);
        if (!s) return false;
        out = std::move(*s);
        return true;
    };
    if (!text(0, entry.id)) return std::nullopt;
    if (fields[1] == nullptr) return std::nullopt;
    auto rank = machine_word(*fields[1]);
    if (!rank) return std::nullopt;
    entry.rank = *rank;
    if (!text(2, entry.title) || !text(3, entry.artist) || !text(4, entry.album) || !text(5, entry.cover_url))
        return std::nullopt;
    if (!optional_string(fields[6], entry.preview_url)) return std::nullopt;
    if (!text(7, entry.region)) return std::nullopt;
    return entry;
}

// One bad entry rejects the whole list, and with it the whole store.
std::optional<std::vector<TrendingTrack>> read_trending_tracks(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<TrendingTrack> entries;
    entries.reserve(value.size());
    for (const auto& element : value) {
        auto entry = read_entry(element);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

bool read_last_updated(const Json* value, std::optional<UtcTime>& out) {
    if (value == nullptr || value->is_null()) {
        out.reset();
        return true;
    }
    if (!value->is_string()) return false;
    // A string that is not valid RFC 3339 fails the read, while a missing or null value only
    // leaves no timestamp.
    out = parse_rfc3339(value->get_ref<const std::string&>());
    return out.has_value();
}

OrderedJson entry_json(const TrendingTrack& entry) {
    OrderedJson object = OrderedJson::object();
    object["id"] = entry.id;
    object["rank"] = static_cast<uint64_t>(entry.rank);
    object["title"] = entry.title;
    object["artist"] = entry.artist;
    object["album"] = entry.album;
    object["cover_url"] = entry.cover_url;
    // A missing preview is written as null, which optional_string reads back as absent.
    object["preview_url"] = entry.preview_url ? OrderedJson(*entry.preview_url) : OrderedJson(nullptr);
    object["region"] = entry.region;
    return object;
}

void write_trending_tracks(OrderedJson& store, std::string_view key, const std::vector<TrendingTrack>& entries) {
    OrderedJson list = OrderedJson::array();
    for (const auto& entry : entries) list.push_back(entry_json(entry));
    store[std::string(key)] = std::move(list);
}

}  // namespace

std::vector<Track> chart_entries_to_tracks(const std::vector<TrendingTrack>& entries) {
    std::vector<Track> tracks;
    tracks.reserve(entries.size());
    for (const auto& entry : entries) {
        // Rank and the text fields come over as they are; every entry gets the same fixed format
        // label and kAssumedTrackLengthSecs, since a chart entry holds neither.
        tracks.push_back(Track{entry.rank, entry.id, entry.title, entry.artist, entry.album, entry.cover_url,
                               "FLAC 24-bit", entry.preview_url, kAssumedTrackLengthSecs});
    }
    return tracks;
}

std::vector<Track> chart_list_for_vietnam(const TrendingStore& store) {
    // An empty stored list shows the built-in chart; a non-empty one is converted entry by entry.
    return store.vietnam.empty() ? fallback_chart_local() : chart_entries_to_tracks(store.vietnam);
}

std::vector<Track> chart_list_for_global(const TrendingStore& store) {
    return store.global.empty() ? fallback_chart_global() : chart_entries_to_tracks(store.global);
}

std::string write_trending_store(const TrendingStore& store) {
    OrderedJson root = OrderedJson::object();
    write_trending_tracks(root, "vietnam", store.vietnam);
    write_trending_tracks(root, "global", store.global);
    // No timestamp is written as null, which read_last_updated reads back as none.
    root["last_updated"] = store.last_updated ? OrderedJson(format_rfc3339(*store.last_updated)) : OrderedJson(nullptr);
    // The replace handler substitutes invalid UTF-8 inside strings instead of throwing, so dumping
    // does not fail on odd feed text.
    return root.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

std::optional<TrendingStore> read_trending_store(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    // The bounded parse comes first, so the duplicate search only ever sees a document of sane depth.
    auto root = parse_json(text);
    if (!root) return std::nullopt;
    DuplicateKeyFinder finder;
    // The second pass reads the same text again; with strict set, anything after the top-level
    // value also fails.
    if (!Json::sax_parse(text, &finder, nlohmann::detail::input_format_t::json, true) || finder.duplicate_found())
        return std::nullopt;

    const Json* vietnam = nullptr;
    const Json* global = nullptr;
    const Json* last_updated = nullptr;
    if (root->is_array()) {
        // The array form must have exactly three elements, all required, with last_updated allowed
        // to be null.
        if (root->size() != 3) return std::nullopt;
        vietnam = &(*root)[0];
        global = &(*root)[1];
        last_updated = &(*root)[2];
    } else if (root->is_object()) {
        auto v = root->find("vietnam");
        auto g = root->find("global");
        auto u = root->find("last_updated");
        // Both lists are required in the object form; last_updated may be missing and unknown keys
        // are ignored.
        if (v == root->end() || g == root->end()) return std::nullopt;
        vietnam = &*v;
        global = &*g;
        if (u != root->end()) last_updated = &*u;
    } else {
        return std::nullopt;
    }

    TrendingStore store;
    auto vn = read_trending_tracks(*vietnam);
    auto gl = read_trending_tracks(*global);
    // All three parts are checked before anything is kept, so a failure never returns a partial
    // store.
    if (!vn || !gl || !read_last_updated(last_updated, store.last_updated)) return std::nullopt;
    store.vietnam = std::move(*vn);
    store.global = std::move(*gl);
    return store;
}

}  // namespace wavelark
