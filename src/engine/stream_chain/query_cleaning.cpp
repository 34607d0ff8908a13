/*
 * Turns a title and artist into search text and a cache key. The artist is cut at its first
 * separator, and the title loses a leading track number and any bracketed part holding a noise
 * word. make_resolver_query then joins the two, lowercased for the key and as written for the
 * query.
 */
#include "engine/stream_chain/query_cleaning.hpp"

#include <array>

#include "platform/formats/text.hpp"

namespace wavelark {
namespace {

// Bracketed parts holding one of these (anywhere, also inside another word) are noise.
constexpr std::array<std::string_view, 9> kNoiseWords = {"official", "video", "remaster", "deluxe", "bonus",
                                                         "audio",    "lyric", "ep",       "single"};

// The match is a plain substring test on the lowercased text, so "(Deluxe Edition)" counts as
// noise, and so does "(Prep)", because it holds "ep".
bool is_noise(std::string_view bracket_text) {
    const std::string lower = to_lower_unicode(bracket_text);
    for (std::string_view word : kNoiseWords) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

std::string_view strip_track_number(std::string_view title) {
    const size_t p = title.find_first_of(" -.");
    // Only a run of one to four leading digits followed by a space, dash or dot counts. For
    // example, "03 - Song" gives "Song", while "12345 Song" and "-Song" stay whole.
    if (p == std::string_view::npos || p < 1 || p > 4) return title;
    for (size_t i = 0; i < p; ++i) {
        if (title[i] < '0' || title[i] > '9') return title;
    }
    std::string_view rest = title.substr(p + 1);
    const size_t start = rest.find_first_not_of(" -.");
    // A title made only of a number and separators, such as "7.", comes back empty.
    return start == std::string_view::npos ? std::string_view() : rest.substr(start);
}

}  // namespace

std::string primary_artist(std::string_view artist) {
    // With no separator, end is npos and substr keeps the whole artist.
    const size_t end = artist.find_first_of("&,/;");
    return std::string(trim_unicode(artist.substr(0, end)));
}

std::string clean_title(std::string_view title) {
    const std::string_view numbered = strip_track_number(trim_unicode(title));
    std::string output;
    std::string buffer;
    size_t depth = 0;
    // Brackets are ASCII, so a byte walk never splits a multi-byte character apart from its bytes.
    for (char ch : numbered) {
        if (ch == '(' || ch == '[') {
            buffer.clear();
            ++depth;
        } else if (ch == ')' || ch == ']') {
            if (depth == 0) continue;  // a stray closer is dropped
            if (!is_noise(buffer)) {
                output += '(';
                output += buffer;
                output += ')';
            }
            --depth;  // the buffer stays: only an opener empties it
        } else if (depth > 0) {
            // Text after an opener that never meets its closer stays in the buffer and never
            // reaches the output.
            buffer.push_back(ch);
        } else {
            output.push_back(ch);
        }
    }
    return std::string(trim_unicode(output));
}

ResolverQuery make_resolver_query(std::string_view title, std::string_view artist) {
    const std::string artist_part = primary_artist(artist);
    const std::string title_part = clean_title(title);
    ResolverQuery result;
    // For example, artist "Foo & Bar" and title "01. Song (Official Video)" give the key "foo -
    // song" and the query "Foo Song".
    result.key = std::string(trim_unicode(to_lower_unicode(artist_part))) + " - " +
                 std::string(trim_unicode(to_lower_unicode(title_part)));
    result.query = artist_part + " " + title_part;
    return result;
}

}  // namespace wavelark
