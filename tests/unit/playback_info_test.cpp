/*
 * Tests stream_url_from_playback_info. It reads a JSON answer, decodes the base64 "manifest"
 * string as JSON and returns the first entry of its "urls" list, or an error whose message names
 * the step that failed. The cases cover a good answer, a manifest without addresses, a missing or
 * non-string manifest, a top-level array and bodies that are not JSON.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/tidal/tidal_stream.hpp"

namespace wavelark {
namespace {

// One case: the response body, and either the expected address or the expected error message, as
// chosen by ok.
struct PlaybackCase {
    const char* label;
    std::string body;
    std::string expected;  // the address, or the error text
    bool ok;
};

TEST(PlaybackInfo, TakesTheFirstAddressOfTheManifest) {
    // {"urls":["https://a/1.flac","https://b/2.flac"]} and {"mimeType":"audio/flac"} in base64.
    const std::string two = "eyJ1cmxzIjpbImh0dHBzOi8vYS8xLmZsYWMiLCJodHRwczovL2IvMi5mbGFjIl19";
    const std::string none = "eyJtaW1lVHlwZSI6ImF1ZGlvL2ZsYWMifQ==";
    const PlaybackCase cases[] = {
        {"two addresses", R"({"trackId":1,"manifest":")" + two + R"("})", "https://a/1.flac", true},
        {"no urls", R"({"manifest":")" + none + R"("})", "No audio stream URLs in manifest", false},
        {"manifest not text", R"({"manifest":5})", "Manifest not found in response", false},
        {"no manifest", R"({"trackId":1})", "Manifest not found in response", false},
        {"array answer", R"([{"manifest":")" + two + R"("}])", "Manifest not found in response", false},
        {"not JSON", "<html>", "invalid JSON in playback info", false},
        {"empty", "", "invalid JSON in playback info", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto url = stream_url_from_playback_info(c.body);
        // A fatal check here keeps the next line from reading a value or error side that the
        // result doesn't hold.
        ASSERT_EQ(url.has_value(), c.ok);
        EXPECT_EQ(c.ok ? *url : url.error().message, c.expected);
    }
    // A manifest that is not base64 fails with the decoder's error.
    EXPECT_FALSE(stream_url_from_playback_info(R"({"manifest":"@@@"})").has_value());
}

}  // namespace
}  // namespace wavelark
