/*
 * Builds the strings the lyrics lookup needs from a track's title and artist. Cache file names get
 * every non-alphanumeric character replaced. Query forms have bracketed, dashed and featured parts
 * cut off. The LRCLIB request URLs carry percent-encoded parameters.
 */
#include "engine/lyrics/lyrics_query.hpp"

#include "platform/net/percent_encode.hpp"
#include "platform/formats/text.hpp"

namespace wavelark {
namespace {

std::string_view cut_before(std::string_view text, std::string_view mark) {
    const size_t at = text.find(mark);
    return trim_unicode(at == std::string_view::npos ? text : text.substr(0, at));
}

// Only ASCII letters change, so the bytes of multi-byte UTF-8 characters pass through and never
// match "feat".
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Finds "feat" in any mix of cases. No other character lower-cases to these letters, so an ASCII
// comparison is exact, and the position is one in the text itself.
size_t find_feat(std::string_view text) {
    constexpr std::string_view kFeat = "feat";
    for (size_t i = 0; i + kFeat.size() <= text.size(); ++i) {
        bool match = true;
        for (size_t k = 0; k < kFeat.size() && match; ++k) match = ascii_lower(text[i + k]) == kFeat[k];
        if (match) return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::string sanitize_file_stem(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        // The output is never longer than the input, so the reserve suffices: a letter or digit is
        // copied byte for byte and anything else shrinks to one "_", as "Lạc Trôi" becomes
        // "Lạc_Trôi".
        const size_t n = next_utf8_char(text, pos, cp);
        if (n == 0) {  // a stray byte that is no character at all
            out.push_back('_');
            ++pos;
            continue;
        }
        if (is_unicode_alphanumeric(cp)) {
            out.append(text.substr(pos, n));
        } else {
            out.push_back('_');
        }
        pos += n;
    }
    return out;
}

std::string lyrics_cache_file_name(std::string_view artist, std::string_view title) {
    return sanitize_file_stem(artist) + "_" + sanitize_file_stem(title) + ".lrc";
}

std::string lyrics_title(std::string_view title) {
    // Example: "Nơi Này Có Anh (Remix) - Live" gives "Nơi Này Có Anh"; a title that begins with
    // "(" or "-" is left empty.
    std::string_view t = cut_before(title, "(");
    t = cut_before(t, "-");
    return std::string(trim_unicode(t));
}

std::string lyrics_artist(std::string_view artist) {
    std::string_view a = cut_before(artist, ",");
    a = cut_before(a, "&");
    // Example: "Artist Feat. Guest" gives "Artist"; "Artist ft. Guest" stays whole, since only
    // "feat" is looked for.
    if (const size_t at = find_feat(a); at != std::string_view::npos) a = a.substr(0, at);
    return std::string(trim_unicode(trim_unicode(a)));
}

std::string lrclib_url_by_artist(std::string_view base, std::string_view artist, std::string_view title,
                                 std::optional<uint32_t> duration_secs) {
    std::string url(base);
    url += "/api/get?artist_name=";
    url += percent_encode(artist);
    url += "&track_name=";
    url += percent_encode(title);
    if (duration_secs) url += "&duration=" + std::to_string(*duration_secs);
    return url;
}

std::string lrclib_url_by_title(std::string_view base, std::string_view title) {
    return std::string(base) + "/api/get?track_name=" + percent_encode(title);
}

}  // namespace wavelark
