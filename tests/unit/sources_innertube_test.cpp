/*
 * Pins the helpers that resolve a track through the InnerTube endpoints by parsing answers and
 * building requests. find_video_id is checked against a table of JSON answers for which
 * eleven-byte id wins and in what order the tree is walked, plus a depth test. choose_audio_format
 * is checked for the order of its passes over streamingData. The body tests compare the exact
 * compact JSON text, and the command tests compare full curl argument vectors that embed those
 * same bodies, so a change to a body shows up in both.
 */
#include <gtest/gtest.h>

#include "engine/stream_resolver/innertube.hpp"
#include "support/case_name.hpp"

namespace wavelark {
namespace {

// One table row: json is parsed with Json::parse, and expected is the id that must be found, or
// nullopt when no valid id exists anywhere in the tree.
struct VideoIdCase {
    const char* name;
    const char* json;
    std::optional<std::string> expected;
};

class FindVideoIdTest : public testing::TestWithParam<VideoIdCase> {};

// Both sides are std::optional<std::string>, so a row expecting nullopt fails if any id comes
// back, and a row expecting an id fails on nullopt.
TEST_P(FindVideoIdTest, FindsTheFirstValidId) {
    EXPECT_EQ(find_video_id(Json::parse(GetParam().json)), GetParam().expected);
}

// A valid id is exactly 11 bytes of text with no space, and any punctuation is allowed. "éééééa"
// passes as five two-byte letters plus one byte, while "0123456789" (10 bytes), "short" and a
// numeric videoId fail. When a renderer's id is invalid, the walk falls back to the object's own
// videoId and then to its children. Object keys are visited in sorted order ("a" before "b") and
// array items in index order.
INSTANTIATE_TEST_SUITE_P(
    Table, FindVideoIdTest,
    testing::Values(
        VideoIdCase{"renderer", R"({"videoRenderer":{"videoId":"abcdefghijk"}})", "abcdefghijk"},
        VideoIdCase{"context_renderer", R"({"videoWithContextRenderer":{"videoId":"abcdefghijk"}})", "abcdefghijk"},
        VideoIdCase{"compact_renderer", R"({"compactVideoRenderer":{"videoId":"abcdefghijk"}})", "abcdefghijk"},
        VideoIdCase{"own_id", R"({"videoId":"abcdefghijk"})", "abcdefghijk"},
        VideoIdCase{"short_renderer_then_later",
                    R"({"contents":[{"videoRenderer":{"videoId":"0123456789"}},{"videoRenderer":{"videoId":"AAAAAAAAAAA"}}]})",
                    "AAAAAAAAAAA"},
        VideoIdCase{"short_renderer_own_id", R"({"videoRenderer":{"videoId":"short"},"videoId":"OWNOWNOWNOW"})",
                    "OWNOWNOWNOW"},
        // The first renderer key present counts; compact is reached only by the recursion.
        VideoIdCase{"first_renderer_key_wins",
                    R"({"videoRenderer":{"videoId":"bad"},"compactVideoRenderer":{"videoId":"CCCCCCCCCCC"}})",
                    "CCCCCCCCCCC"},
        VideoIdCase{"renderer_precedence_over_own",
                    R"({"videoId":"OWNOWNOWNOW","videoWithContextRenderer":{"videoId":"CTXCTXCTXCT"}})",
                    "CTXCTXCTXCT"},
        VideoIdCase{"key_order", R"({"b":{"videoId":"BBBBBBBBBBB"},"a":{"videoId":"AAAAAAAAAAA"}})", "AAAAAAAAAAA"},
        VideoIdCase{"space_rejected", R"({"videoId":"abc defghij"})", std::nullopt},
        VideoIdCase{"eleven_bytes_any", R"({"videoId":"-_!?.,:;@#$"})", "-_!?.,:;@#$"},
        VideoIdCase{"multibyte_eleven_bytes", R"({"videoId":"éééééa"})", "éééééa"},
        VideoIdCase{"number_id", R"({"videoId":12345678901})", std::nullopt},
        VideoIdCase{"twelve", R"({"videoId":"abcdefghijkl"})", std::nullopt},
        VideoIdCase{"array_order", R"([{"x":1},{"videoId":"FIRSTFIRST1"},{"videoId":"SECONDSECON"}])", "FIRSTFIRST1"},
        VideoIdCase{"scalar", R"("abcdefghijk")", std::nullopt},
        VideoIdCase{"empty", R"({})", std::nullopt},
        VideoIdCase{"error_answer", R"({"error":{"code":400,"message":"Request contains an invalid argument."}})",
                    std::nullopt}),
    test::case_name);

// Wraps inner in levels pairs of brackets, e.g. nested(2, "x") gives "[[x]]", so deep arrays can
// be built without recursion in the test itself.
std::string nested(int levels, const std::string& inner) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "[";
    text += inner;
    for (int i = 0; i < levels; ++i) text += "]";
    return text;
}

// At 100 levels the walk still reaches the id. At 200000 levels find_video_id must return nullopt
// instead of recursing until the stack runs out, so the second line also needs Json::parse to
// accept that depth.
TEST(FindVideoId, DeepNestingEndsTheWalkInsteadOfTheStack) {
    EXPECT_EQ(find_video_id(Json::parse(nested(100, R"({"videoId":"abcdefghijk"})"))), "abcdefghijk");
    EXPECT_EQ(find_video_id(Json::parse(nested(200000, R"({"videoId":"abcdefghijk"})"))), std::nullopt);
}

// expected is the url of the chosen format, or nullopt when no pass finds one.
struct FormatCase {
    const char* name;
    const char* json;
    std::optional<std::string> expected;
};

class AudioFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(AudioFormatTest, ChoosesByPasses) {
    EXPECT_EQ(choose_audio_format(Json::parse(GetParam().json)), GetParam().expected);
}

// An itag 140 or 139 entry with a text url wins over any mimeType match, wherever it sits in the
// list. An itag entry with only signatureCipher is skipped, and among mime matches audio/mp4 beats
// audio/webm. Only when adaptiveFormats yields nothing is formats searched, for the first entry
// with audioChannels above zero. Numbers must be integers, so 140.0 and 2.0 do not match, and a
// non-object root or streamingData gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioFormatTest,
    testing::Values(
        FormatCase{"itag140_over_251",
                   R"({"streamingData":{"adaptiveFormats":[{"itag":251,"url":"u251","mimeType":"audio/webm"},{"itag":140,"url":"u140"}]}})",
                   "u140"},
        FormatCase{"itag139_before_mime",
                   R"({"streamingData":{"adaptiveFormats":[{"itag":18,"mimeType":"audio/mp4","url":"m"},{"itag":139,"url":"u139"}]}})",
                   "u139"},
        FormatCase{"140_without_url_then_webm",
                   R"({"streamingData":{"adaptiveFormats":[{"itag":140,"signatureCipher":"s=x"},{"itag":251,"mimeType":"audio/webm; codecs=\"opus\"","url":"webm"}]}})",
                   "webm"},
        FormatCase{"mp4_before_webm",
                   R"({"streamingData":{"adaptiveFormats":[{"itag":251,"mimeType":"audio/webm","url":"webm"},{"itag":141,"mimeType":"audio/mp4; codecs=\"mp4a\"","url":"mp4"}]}})",
                   "mp4"},
        FormatCase{"float_itag",
                   R"({"streamingData":{"adaptiveFormats":[{"itag":140.0,"url":"f"},{"itag":22,"mimeType":"video/mp4","url":"v"}]}})",
                   std::nullopt},
        FormatCase{"formats_fallback",
                   R"({"streamingData":{"adaptiveFormats":[],"formats":[{"audioChannels":0,"url":"zero"},{"audioChannels":2,"url":"av"}]}})",
                   "av"},
        FormatCase{"formats_when_adaptive_has_no_audio",
                   R"({"streamingData":{"adaptiveFormats":[{"itag":137,"mimeType":"video/mp4","url":"v"}],"formats":[{"audioChannels":1,"url":"av"}]}})",
                   "av"},
        FormatCase{"formats_float_channels", R"({"streamingData":{"formats":[{"audioChannels":2.0,"url":"av"}]}})",
                   std::nullopt},
        FormatCase{"no_streaming_data", R"({"playabilityStatus":{"status":"LOGIN_REQUIRED"}})", std::nullopt},
        FormatCase{"streaming_data_not_object", R"({"streamingData":[1]})", std::nullopt},
        FormatCase{"url_not_text", R"({"streamingData":{"adaptiveFormats":[{"itag":140,"url":5}]}})", std::nullopt},
        FormatCase{"not_object", R"([1,2])", std::nullopt}),
    test::case_name);

// Keys come out sorted with no white space between tokens. The Vietnamese letters pass through as
// raw UTF-8, while the inner quotes are escaped as \".
TEST(InnerTubeBodies, SearchBodyIsCompactWithSortedKeys) {
    EXPECT_EQ(innertube_search_body("Sơn Tùng \"Lạc\""),
              R"({"context":{"client":{"clientName":"MWEB","clientVersion":"2.20240901.01.00","gl":"VN","hl":"vi"}},)"
              R"("query":"Sơn Tùng \"Lạc\""})");
}

TEST(InnerTubeBodies, PlayerBodyIsCompactWithSortedKeys) {
    // The user agent is spliced verbatim into both the player body and the User-Agent header, so
    // pinning its length catches any edit to the constant.
    EXPECT_EQ(kInnerTubePlayerUserAgent.size(), 116u);
    // visitorData comes from the second argument and videoId from the first; every other field,
    // including signatureTimestamp, is fixed text.
    EXPECT_EQ(innertube_player_body("abcdefghijk", "VISITOR"),
              std::string(R"({"contentCheckOk":true,"context":{"client":{"clientName":"VISIONOS","clientVersion":"1.02",)"
                          R"("deviceMake":"Apple","deviceModel":"RealityDevice17,1","gl":"US","hl":"en","osName":"visionOS",)"
                          R"("osVersion":"26.5.23O471","userAgent":")") +
                  std::string(kInnerTubePlayerUserAgent) +
                  R"(","visitorData":"VISITOR"}},"playbackContext":{"contentPlaybackContext":{"html5Preference":)"
                  R"("HTML5_PREF_WANTS","signatureTimestamp":20717}},"racyCheckOk":true,"videoId":"abcdefghijk"})");
}

// The search request runs curl with IPv4 forced (-4), silent output (-s), redirects followed (-L),
// a 5 s connect limit and an 8 s total limit. The body goes in one argv element, so no shell
// quoting applies.
TEST(InnerTubeCommands, SearchArguments) {
    InnerTubeSettings settings;
    settings.base = "https://yt.example";
    settings.curl_program = "curl";
    auto command = innertube_search_command(settings, "A B");
    std::vector<std::string> expected{"curl", "-4", "-s", "-L", "--connect-timeout", "5", "--max-time", "8", "-X",
                                      "POST", "-H", "Content-Type: application/json", "-d",
                                      innertube_search_body("A B"),
                                      "https://yt.example/youtubei/v1/search?prettyPrint=false"};
    EXPECT_EQ(command, expected);
}

// curl_program is left at its default here, and the expected vector requires that default to be
// "curl".
TEST(InnerTubeCommands, PlayerArguments) {
    InnerTubeSettings settings;
    settings.base = "https://yt.example";
    settings.origin = "https://origin.example";
    settings.visitor_data = "VD";
    auto command = innertube_player_command(settings, "abcdefghijk");
    // Unlike search, the player request allows 10 s in total and adds client-name, client-version,
    // Origin and User-Agent headers. Origin comes from settings.origin and the body's visitorData
    // from settings.visitor_data.
    std::vector<std::string> expected{"curl", "-4", "-s", "-L", "--connect-timeout", "5", "--max-time", "10", "-X",
                                      "POST", "-H", "Content-Type: application/json", "-H",
                                      "X-YouTube-Client-Name: 101", "-H", "X-YouTube-Client-Version: 1.02", "-H",
                                      "Origin: https://origin.example", "-H",
                                      "User-Agent: " + std::string(kInnerTubePlayerUserAgent), "-d",
                                      innertube_player_body("abcdefghijk", "VD"),
                                      "https://yt.example/youtubei/v1/player?prettyPrint=false"};
    EXPECT_EQ(command, expected);
}

}  // namespace
}  // namespace wavelark
