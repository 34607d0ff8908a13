/*
 * Pins the strict decoders on the playback path: decode_base64, read_playback_manifest, the
 * track-id filter and the playback-info URL builder. Each decoder returns an expected-like value
 * whose error carries a message, and the parameterised tests print that message when has_value()
 * disagrees with the row. The tables list accepted forms first and rejected forms after, so a
 * loosened rule shows up as a failing rejected row.
 */
#include <gtest/gtest.h>

#include "engine/tidal/base64.hpp"
#include "engine/tidal/playback_manifest.hpp"
#include "engine/tidal/tidal_stream.hpp"
#include "support/case_name.hpp"

namespace wavelark {
namespace {

// ok says whether decoding must succeed, and output is compared only when it does.
// std::string(text, n) lets rows hold NUL and high bytes.
struct Base64Case {
    const char* name;
    std::string input;
    bool ok;
    std::string output;
};

class Base64Test : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64Test, DecodesOnlyStrictPaddedInput) {
    auto decoded = decode_base64(GetParam().input);
    // ASSERT stops the row on a mismatch, so *decoded is never read from an error value.
    ASSERT_EQ(decoded.has_value(), GetParam().ok) << (decoded ? *decoded : decoded.error().message);
    if (GetParam().ok) {
        EXPECT_EQ(*decoded, GetParam().output);
    }
}

// Input must use the standard alphabet with + and /, be a multiple of 4 long, and carry zero to
// two '=' only at the very end, with the unused low bits zero. For example, in "Zg==" Z=25 and
// g=32 give bits 011001 100000; the first 8 make 0x66 'f' and the last 4 are 0000. "Zh==" has
// h=33, which leaves 0001, so it fails.
INSTANTIATE_TEST_SUITE_P(
    Table, Base64Test,
    testing::Values(Base64Case{"empty", "", true, ""},
                    Base64Case{"one_byte", "Zg==", true, "f"},
                    Base64Case{"two_bytes", "Zm8=", true, "fo"},
                    Base64Case{"three_bytes", "Zm9v", true, "foo"},
                    Base64Case{"six_bytes", "Zm9vYmFy", true, "foobar"},
                    Base64Case{"plus_slash", "+/+/", true, std::string("\xfb\xff\xbf", 3)},
                    Base64Case{"binary", "AP8=", true, std::string("\x00\xff", 2)},
                    Base64Case{"no_padding", "Zg", false, ""},
                    Base64Case{"length_not_multiple", "Zm9vY", false, ""},
                    Base64Case{"three_pads", "Z===", false, ""},
                    Base64Case{"pad_in_middle", "Zg==Zg==", false, ""},
                    Base64Case{"pad_then_data", "Zm=v", false, ""},
                    Base64Case{"nonzero_trailing_bits_1", "Zh==", false, ""},
                    Base64Case{"nonzero_trailing_bits_2", "Zm9=", false, ""},
                    Base64Case{"url_alphabet", "-_-_", false, ""},
                    Base64Case{"white_space", "Zm9v\n", false, ""},
                    Base64Case{"only_padding", "====", false, ""}),
    test::case_name);

// urls lists the expected entries in order, and an accepted manifest without a urls key yields an
// empty list.
struct ManifestCase {
    const char* name;
    std::string json;
    bool ok;
    std::vector<std::string> urls;
};

class ManifestTest : public testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestTest, ReadsTheUrlList) {
    auto manifest = read_playback_manifest(GetParam().json);
    ASSERT_EQ(manifest.has_value(), GetParam().ok) << (manifest ? "" : manifest.error().message);
    if (GetParam().ok) {
        EXPECT_EQ(manifest->urls, GetParam().urls);
    }
}

// Accepted forms are an object whose top-level urls is an array of strings, or a top-level array
// holding at most one string array. Other members of any type are ignored, including a nested
// urls. Rejected forms include repeated urls keys, null or text urls, non-string items, anything
// but white space after the single value, a leading BOM, invalid UTF-8, XML and truncated input.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestTest,
    testing::Values(
        ManifestCase{"typical",
                     R"({"mimeType":"audio/flac","codecs":"flac","encryptionType":"NONE","urls":["https://a/1","https://a/2"]})",
                     true, {"https://a/1", "https://a/2"}},
        ManifestCase{"white_space_around", " \t\r\n{\"urls\":[\"u\"]}\n ", true, {"u"}},
        ManifestCase{"no_urls", R"({"codecs":"flac"})", true, {}},
        ManifestCase{"empty_urls", R"({"urls":[]})", true, {}},
        ManifestCase{"empty_first_url", R"({"urls":[""]})", true, {""}},
        ManifestCase{"extra_members_any_type", R"({"a":null,"b":[1,{}],"urls":["x"],"c":{"urls":5}})", true, {"x"}},
        ManifestCase{"array_form", R"([["x","y"]])", true, {"x", "y"}},
        ManifestCase{"empty_array", R"([])", true, {}},
        ManifestCase{"array_two_elements", R"([["x"],["y"]])", false, {}},
        ManifestCase{"array_not_list", R"(["x"])", false, {}},
        ManifestCase{"duplicate_urls", R"({"urls":["x"],"urls":["y"]})", false, {}},
        ManifestCase{"urls_null", R"({"urls":null})", false, {}},
        ManifestCase{"urls_text", R"({"urls":"x"})", false, {}},
        ManifestCase{"non_string_element", R"({"urls":["x",1]})", false, {}},
        ManifestCase{"xml", R"(<MPD xmlns="urn:mpeg:dash:schema:mpd:2011"></MPD>)", false, {}},
        ManifestCase{"trailing_data", R"({"urls":["x"]} x)", false, {}},
        ManifestCase{"two_values", R"({"urls":["x"]}{})", false, {}},
        ManifestCase{"number", "5", false, {}},
        ManifestCase{"empty", "", false, {}},
        ManifestCase{"bom", "\xEF\xBB\xBF{\"urls\":[\"x\"]}", false, {}},
        ManifestCase{"invalid_utf8", "{\"urls\":[\"\xff\"]}", false, {}},
        ManifestCase{"truncated", R"({"urls":["x")", false, {}}),
    test::case_name);

// candidate is the value is_tidal_track_id must return for id.
struct IdCase {
    std::string id;
    bool candidate;
};

class TidalIdTest : public testing::TestWithParam<IdCase> {};

TEST_P(TidalIdTest, OnlyAsciiDigitsGoToTidal) { EXPECT_EQ(is_tidal_track_id(GetParam().id), GetParam().candidate); }

// Only the bytes '0' to '9' pass, so Arabic-Indic and fullwidth digits fail. The empty string
// passes because it contains no non-digit.
INSTANTIATE_TEST_SUITE_P(Table, TidalIdTest,
                         testing::Values(IdCase{"123456", true}, IdCase{"", true}, IdCase{"g1", false},
                                         IdCase{"12a", false}, IdCase{"-5", false}, IdCase{"1 2", false},
                                         IdCase{"١٢٣", false}, IdCase{"１２", false}));

// Both arguments are inserted exactly as given: an empty id leaves "tracks//", and the quality
// text is copied unchanged into audioquality.
TEST(TidalPlaybackInfoUrl, InsertsIdAndQualityUnchanged) {
    EXPECT_EQ(tidal_playback_info_url("https://api.example", "123", "HI_RES_LOSSLESS"),
              "https://api.example/v1/tracks/123/playbackinfopostpaywall/v4?audioquality=HI_RES_LOSSLESS"
              "&playbackmode=STREAM&assetpresentation=FULL");
    EXPECT_EQ(tidal_playback_info_url("https://api.example", "", "LOSSLESS"),
              "https://api.example/v1/tracks//playbackinfopostpaywall/v4?audioquality=LOSSLESS"
              "&playbackmode=STREAM&assetpresentation=FULL");
}

}  // namespace
}  // namespace wavelark
