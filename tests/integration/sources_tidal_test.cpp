// Tidal search and playback information against local servers that speak the service's format.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "engine/tidal/tidal_client.hpp"
#include "engine/tidal/tidal_stream.hpp"
#include "main/app_message.hpp"
#include "platform/formats/json.hpp"
#include "support/case_name.hpp"
#include "support/lazy_text.hpp"
#include "support/sources_support.hpp"

namespace wavelark {
namespace {

using test::SourcesServer;

// The client sends this token verbatim in the x-tidal-token header, and the search and playback
// tests check that the server received exactly this text.
constexpr const char* kToken = "TestToken0123456";

// Standard padded base64. Each full group of three bytes becomes four characters, and a leftover
// of one or two bytes becomes four characters ending in "==" or "=". For example, 4 input bytes
// give one full group plus one leftover byte, so 4 + 4 = 8 output characters.
std::string encode_base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // The condition i + 2 < size admits only complete triples. For a 5-byte input the loop runs at
    // i = 0, stops at i = 3 because 5 < 5 is false, and leaves 2 bytes for the second tail branch.
    for (; i + 2 < bytes.size(); i += 3) {
        // Each byte is cast to uint8_t before widening so that a char with its high bit set does
        // not sign-extend into the upper bits of n.
        const uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                           uint32_t(uint8_t(bytes[i + 2]));
        // The shifts 18, 12, 6 and 0 take the four 6-bit fields of the 24-bit group from most to
        // least significant, and each field indexes kAlphabet.
        for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(n >> shift) & 63]);
    }
    // One leftover byte carries only 8 bits, which fill two characters, so two '=' pad the group
    // to four. When the size is a multiple of three, neither branch runs and no padding is added.
    if (i + 1 == bytes.size()) {
        const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
        out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], '='};
    }
    return out;
}

// Builds the client through the normal factory, then replaces its HttpClient with one made from
// the same settings.http and cancel token but with a per-test timeout and body cap. The search
// test still sees the service user agent after this swap.
std::shared_ptr<TidalClient> test_tidal(const std::string& base, std::chrono::milliseconds timeout,
                                        size_t max_body = 64u << 20) {
    TidalSettings settings;
    settings.api_base = base;
    settings.image_base = "https://img.example";
    settings.client_token = kToken;
    JobEnv env{std::make_shared<Settings>(), std::make_shared<CancelToken>(), system_monotonic_clock(),
               process_tool_runner()};
    auto tidal = make_tidal_client(settings, env);
    HttpClientConfig config = http_client_config(settings.http, env.cancel);
    config.timeout = timeout;  // short in tests; the real client waits 10 s
    config.max_body_bytes = max_body;
    // This must come after make_tidal_client, because the factory installs its own client with the
    // 10 s timeout that UsesTheServiceSettings checks.
    tidal->client = std::make_unique<HttpClient>(config);
    return tidal;
}

// The first item is fully populated with non-ASCII text to check that UTF-8 passes through
// unchanged. The second item lacks ids, trackNumber and artists, and has a null cover, so mapping
// must cope with sparse items.
const char* kSearchAnswer = R"({"limit":30,"offset":0,"totalNumberOfItems":2,"items":[
 {"id":77646168,"title":"Lạc Trôi","duration":233,"trackNumber":1,"explicit":false,"audioQuality":"LOSSLESS",
  "audioModes":["STEREO"],"artist":{"id":8507795,"name":"Sơn Tùng M-TP","type":"MAIN"},
  "artists":[{"id":8507795,"name":"Sơn Tùng M-TP","type":"MAIN"}],
  "album":{"id":77646167,"title":"Lạc Trôi","cover":"7f9a8b2c-1d3e-4f50-a617-b8c9d0e1f2a3","vibrantColor":"#f2d869"}},
 {"id":1234,"title":"Hi-Res","duration":301,"audioQuality":"HI_RES_LOSSLESS","artist":{"name":"A"},
  "album":{"title":"B","cover":null}}]})";

// Checks the defaults the factory fills in when only the token is given: country, quality, user
// agent, a 10 s timeout and HTTP/1 only.
TEST(TidalClientConfig, UsesTheServiceSettings) {
    TidalSettings settings;
    settings.client_token = kToken;
    const JobEnv env{std::make_shared<Settings>(), std::make_shared<CancelToken>(), system_monotonic_clock(),
                     process_tool_runner()};
    auto tidal = make_tidal_client(settings, env);
    EXPECT_EQ(tidal->client_token, kToken);
    EXPECT_EQ(tidal->country_code, "US");
    EXPECT_EQ(tidal->audio_quality, "HI_RES_LOSSLESS");
    EXPECT_EQ(tidal->client->config().user_agent, "TIDAL_ANDROID/1039 okhttp/4.9.3");
    EXPECT_EQ(tidal->client->config().timeout, std::chrono::seconds(10));
    EXPECT_TRUE(tidal->client->config().http1_only);
}

// The assertions directly after search_tidal rely on it having made its request and sent its
// message before returning; the handler records what arrived in locals captured by reference.
TEST(TidalSearchJob, SendsTheRequestAndMapsTheAnswer) {
    SourcesServer server;
    std::string target, token, agent, query, limit, country;
    server.http().Get("/v1/search/tracks", [&](const httplib::Request& req, httplib::Response& res) {
        target = req.target;
        token = req.get_header_value("x-tidal-token");
        agent = req.get_header_value("User-Agent");
        query = req.get_param_value("query");
        limit = req.get_param_value("limit");
        country = req.get_param_value("countryCode");
        res.set_content(kSearchAnswer, "application/json");
    });
    server.start();
    auto tidal = test_tidal(server.base_url(), std::chrono::seconds(5));
    auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
    search_tidal("Mưa rơi", tidal, app_sink<SearchResults>(tx));

    // The query is percent-encoded as UTF-8 bytes with a space as %20, and the parameters arrive
    // in the order query, limit, countryCode.
    EXPECT_EQ(target, "/v1/search/tracks?query=M%C6%B0a%20r%C6%A1i&limit=30&countryCode=US");
    EXPECT_EQ(token, kToken);
    EXPECT_EQ(agent, "TIDAL_ANDROID/1039 okhttp/4.9.3");
    EXPECT_EQ(query, "Mưa rơi");
    EXPECT_EQ(limit, "30");
    EXPECT_EQ(country, "US");

    auto message = rx.try_recv();
    ASSERT_TRUE(message.has_value());
    auto* results = std::get_if<SearchResults>(&*message);
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->tracks.size(), 2u);
    const Track& first = results->tracks[0];
    // The numeric id 77646168 from the JSON is mapped to the string "77646168".
    EXPECT_EQ(first.id, "77646168");
    EXPECT_EQ(first.title, "Lạc Trôi");
    EXPECT_EQ(first.artist, "Sơn Tùng M-TP");
    EXPECT_EQ(first.album, "Lạc Trôi");
    // The dashes of the cover id become path separators: "7f9a8b2c-1d3e-…" turns into
    // "images/7f9a8b2c/1d3e/…/640x640.jpg" under image_base.
    EXPECT_EQ(first.cover_url, "https://img.example/images/7f9a8b2c/1d3e/4f50/a617/b8c9d0e1f2a3/640x640.jpg");
    EXPECT_EQ(first.quality, "LOSSLESS");
    EXPECT_EQ(first.duration_secs, 233u);
    // The second item still maps even though it has no explicit flag, audio modes or artists
    // array.
    EXPECT_EQ(results->tracks[1].quality, "HI_RES_LOSSLESS");
    EXPECT_EQ(results->tracks[1].cover_url, "");  // a null cover is not a text
    EXPECT_FALSE(rx.try_recv().has_value());       // exactly one message
}

// One row of the bad-answer table. When error is nullopt, only failure is checked, not the message
// text. slow makes the handler sleep past the client timeout, and truncated sends fewer bytes than
// the announced length.
struct BadAnswer {
    const char* name;
    int status;
    test::LazyText body;
    std::optional<std::string> error;  // the exact error text where there is one of our own
    bool slow = false;
    bool truncated = false;
};

class TidalSearchBadAnswerTest : public testing::TestWithParam<BadAnswer> {};

// Each bad answer is checked twice: fetch_tidal_search must return an error, and search_tidal must
// put no message at all on the channel.
TEST_P(TidalSearchBadAnswerTest, SendsNothing) {
    const BadAnswer& bad = GetParam();
    // body is declared before server, so the server is destroyed first, and the content-provider
    // lambda that captures body by reference never outlives it.
    const std::string body = bad.body.text();
    SourcesServer server;
    server.http().Get("/v1/search/tracks", [&](const httplib::Request&, httplib::Response& res) {
        if (bad.slow) std::this_thread::sleep_for(std::chrono::milliseconds(700));
        res.status = bad.status;
        if (bad.truncated) {
            // Promise more bytes than are sent, then close the connection.
            res.set_content_provider(body.size() + 100, "application/json",
                                     [&body](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write(body.data(), body.size());
                                         // Returning false ends the provider after a single write,
                                         // so the client gets body.size() bytes against a length
                                         // 100 bytes larger and sees the connection close early.
                                         return false;
                                     });
        } else {
            res.set_content(body, "application/json");
        }
    });
    server.start();
    // A 1u << 20 = 1,048,576-byte cap is below the "huge" body of 2u << 20 = 2,097,152 spaces plus
    // brackets, so that case must fail on size.
    auto tidal = test_tidal(server.base_url(), std::chrono::milliseconds(bad.slow ? 200 : 5000), 1u << 20);
    auto result = fetch_tidal_search(*tidal, "x");
    ASSERT_FALSE(result.has_value());
    if (bad.error) {
        EXPECT_EQ(result.error().message, *bad.error);
    }
    auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
    search_tidal("x", tidal, app_sink<SearchResults>(tx));
    EXPECT_FALSE(rx.try_recv().has_value());
}

// HTTP failures read "HTTP <code> <reason>", with "<unknown status code>" for codes such as 599. A
// 200 answer whose items is missing, not an array or under a top-level array gives "Invalid search
// response". Transport, parse, size and timeout failures are checked only for failure.
INSTANTIATE_TEST_SUITE_P(
    Table, TidalSearchBadAnswerTest,
    testing::Values(
        BadAnswer{"unauthorized", 401, R"({"status":401,"subStatus":4005,"userMessage":"Asset is not ready"})",
                  "Tidal API search failed: HTTP 401 Unauthorized"},
        BadAnswer{"unknown_status", 599, R"({"items":[]})", "Tidal API search failed: HTTP 599 <unknown status code>"},
        BadAnswer{"server_error", 500, "oops", "Tidal API search failed: HTTP 500 Internal Server Error"},
        BadAnswer{"no_items", 200, R"({"limit":30})", "Invalid search response"},
        BadAnswer{"items_object", 200, R"({"items":{"id":1}})", "Invalid search response"},
        BadAnswer{"top_array", 200, R"([])", "Invalid search response"},
        BadAnswer{"not_json", 200, "<html><body>Bad gateway</body></html>", std::nullopt},
        BadAnswer{"empty_body", 200, "", std::nullopt},
        BadAnswer{"truncated_json", 200, R"({"items":[{"id":1,"title":"a)", std::nullopt},
        BadAnswer{"huge", 200, [] { return R"({"items":[)" + std::string(2u << 20, ' ') + "]}"; }, std::nullopt},
        BadAnswer{"slow", 200, R"({"items":[]})", std::nullopt, true},
        BadAnswer{"cut_connection", 200, R"({"items":[]})", std::nullopt, false, true}),
    test::case_name);

// An empty items array is a success and still sends one SearchResults with zero tracks, unlike the
// failures above, which send nothing.
TEST(TidalSearchJob, EmptyItemsStillSendsResults) {
    SourcesServer server;
    server.http().Get("/v1/search/tracks", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"limit":30,"offset":0,"totalNumberOfItems":0,"items":[]})", "application/json");
    });
    server.start();
    auto tidal = test_tidal(server.base_url(), std::chrono::seconds(5));
    auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
    search_tidal("nothing", tidal, app_sink<SearchResults>(tx));
    auto message = rx.try_recv();
    ASSERT_TRUE(message.has_value());
    ASSERT_TRUE(std::holds_alternative<SearchResults>(*message));
    EXPECT_TRUE(std::get<SearchResults>(*message).tracks.empty());
}

// The first half covers an unreachable server, which must send nothing. The second half covers a
// receiver closed before the send, which must neither block nor fail.
TEST(TidalSearchJob, NoServerSendsNothingAndAGoneReceiverIsIgnored) {
    auto tidal = test_tidal("http://127.0.0.1:9", std::chrono::seconds(2));  // nothing listens on port 9
    auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
    search_tidal("x", tidal, app_sink<SearchResults>(tx));
    EXPECT_FALSE(rx.try_recv().has_value());

    SourcesServer server;
    server.http().Get("/v1/search/tracks", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"items":[{"id":1}]})", "application/json");
    });
    server.start();
    auto live = test_tidal(server.base_url(), std::chrono::seconds(5));
    // The receiver is closed before the search so that the sink's send meets a channel with no
    // receiver.
    rx.close();
    search_tidal("x", live, app_sink<SearchResults>(tx));  // must neither block nor fail
    // Reaching this line is the whole check: search_tidal returned despite the closed channel.
    SUCCEED();
}

// Playback information.

std::string playback_info(const std::string& manifest_json) {
    // Wraps the given manifest text as base64 in the "manifest" field, beside other playback
    // fields that the stream-URL code is expected to pass over.
    Json answer = {{"trackId", 77646168},
                   {"assetPresentation", "FULL"},
                   {"audioMode", "STEREO"},
                   {"audioQuality", "LOSSLESS"},
                   {"manifestMimeType", "application/vnd.tidal.bts"},
                   {"manifestHash", "x8Jc1"},
                   {"manifest", encode_base64(manifest_json)},
                   {"albumReplayGain", -9.2},
                   {"trackPeakAmplitude", 0.98}};
    return answer.dump();
}

// Checks the query parameters sent and that the first of two manifest URLs is returned.
TEST(TidalPlaybackInfo, RequestsTheQualityAndReturnsTheFirstUrl) {
    SourcesServer server;
    std::string target, token;
    server.http().Get(R"(/v1/tracks/(\d*)/playbackinfopostpaywall/v4)",
                      [&](const httplib::Request& req, httplib::Response& res) {
                          target = req.target;
                          token = req.get_header_value("x-tidal-token");
                          res.set_content(playback_info(R"({"mimeType":"audio/flac","codecs":"flac",)"
                                                        R"("encryptionType":"NONE","urls":["https://cdn.example/a.flac?token=1","https://cdn.example/b"]})"),
                                          "application/json");
                      });
    server.start();
    auto tidal = test_tidal(server.base_url(), std::chrono::seconds(5));
    auto url = fetch_tidal_stream_url(*tidal, "77646168");
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(*url, "https://cdn.example/a.flac?token=1");
    EXPECT_EQ(target,
              "/v1/tracks/77646168/playbackinfopostpaywall/v4?audioquality=HI_RES_LOSSLESS&playbackmode=STREAM"
              "&assetpresentation=FULL");
    EXPECT_EQ(token, kToken);

    // With audio_quality emptied, the request asks for LOSSLESS, as the second expected target
    // shows.
    tidal->audio_quality = "";
    // An empty track id is not rejected before the request; it yields an empty path segment
    // between "tracks/" and "/playbackinfopostpaywall".
    ASSERT_TRUE(fetch_tidal_stream_url(*tidal, "").has_value());
    EXPECT_EQ(target,
              "/v1/tracks//playbackinfopostpaywall/v4?audioquality=LOSSLESS&playbackmode=STREAM"
              "&assetpresentation=FULL");
}

// When url is set, the case expects success with exactly that URL. Otherwise it expects failure,
// checking the message only when error is set.
struct InfoCase {
    const char* name;
    int status;
    std::string body;
    std::optional<std::string> url;
    std::optional<std::string> error;
};

class TidalPlaybackInfoTest : public testing::TestWithParam<InfoCase> {};

TEST_P(TidalPlaybackInfoTest, ReadsTheManifestOrFails) {
    const InfoCase& c = GetParam();
    SourcesServer server;
    server.http().Get(R"(/v1/tracks/(\d*)/playbackinfopostpaywall/v4)",
                      [&](const httplib::Request&, httplib::Response& res) {
                          res.status = c.status;
                          res.set_content(c.body, "application/json");
                      });
    server.start();
    auto tidal = test_tidal(server.base_url(), std::chrono::seconds(5));
    auto url = fetch_tidal_stream_url(*tidal, "1");
    if (c.url) {
        ASSERT_TRUE(url.has_value()) << url.error().message;
        EXPECT_EQ(*url, *c.url);
    } else {
        ASSERT_FALSE(url.has_value());
        if (c.error) {
            EXPECT_EQ(url.error().message, *c.error);
        }
    }
}

// Extra manifest members are ignored, and the first URL is returned even when it is empty. A
// manifest that is not a string, is missing or sits under a top-level array gives "Manifest not
// found in response". The truncated body lacks its closing brace, and the unpadded case is the
// same manifest text without the trailing '='; both must fail.
INSTANTIATE_TEST_SUITE_P(
    Table, TidalPlaybackInfoTest,
    testing::Values(
        InfoCase{"extra_members", 200, playback_info(R"({"codecs":"mp4a.40.2","mimeType":"audio/mp4","urls":["u"]})"),
                 "u", std::nullopt},
        InfoCase{"empty_first_url", 200, playback_info(R"({"urls":["",""]})"), "", std::nullopt},
        InfoCase{"not_found", 404, R"({"status":404})", std::nullopt, "Playback info failed: HTTP 404 Not Found"},
        InfoCase{"unauthorized", 401, "", std::nullopt, "Playback info failed: HTTP 401 Unauthorized"},
        InfoCase{"unknown_status", 999, "", std::nullopt, "Playback info failed: HTTP 999 <unknown status code>"},
        InfoCase{"manifest_number", 200, R"({"manifest":5})", std::nullopt, "Manifest not found in response"},
        InfoCase{"manifest_missing", 200, R"({"trackId":1})", std::nullopt, "Manifest not found in response"},
        InfoCase{"top_array", 200, R"(["manifest"])", std::nullopt, "Manifest not found in response"},
        InfoCase{"not_json", 200, "manifest=abc", std::nullopt, std::nullopt},
        InfoCase{"truncated", 200, R"({"manifest":"eyJ1cmxzIjpbInUiXX0=")", std::nullopt, std::nullopt},
        InfoCase{"unpadded_base64", 200, R"({"manifest":"eyJ1cmxzIjpbInUiXX0"})", std::nullopt, std::nullopt},
        InfoCase{"xml_manifest", 200, playback_info(R"(<?xml version="1.0"?><MPD></MPD>)"), std::nullopt,
                 std::nullopt},
        InfoCase{"no_urls", 200, playback_info(R"({"mimeType":"audio/flac"})"), std::nullopt,
                 "No audio stream URLs in manifest"},
        InfoCase{"empty_urls", 200, playback_info(R"({"urls":[]})"), std::nullopt,
                 "No audio stream URLs in manifest"}),
    test::case_name);

// The server with an untrusted certificate must be refused before any request reaches its handler,
// so hits stays 0. hits is atomic because the handler would run on the server's thread.
TEST(SourcesHttpsTidal, TrustsTheTestAuthorityOnly) {
    SourcesServer trusted(SourcesServer::Tls::Trusted);
    trusted.http().Get("/v1/search/tracks", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"items":[{"id":5}]})", "application/json");
    });
    trusted.start();
    auto ok = fetch_tidal_search(*test_tidal(trusted.base_url(), std::chrono::seconds(5)), "x");
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
    // An item carrying only an id still maps to one track.
    EXPECT_EQ(ok->size(), 1u);

    SourcesServer untrusted(SourcesServer::Tls::Untrusted);
    std::atomic<int> hits{0};
    untrusted.http().Get("/v1/search/tracks", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content(R"({"items":[]})", "application/json");
    });
    untrusted.start();
    auto refused = fetch_tidal_search(*test_tidal(untrusted.base_url(), std::chrono::seconds(5)), "x");
    EXPECT_FALSE(refused.has_value());
    EXPECT_EQ(hits.load(), 0);
}

}  // namespace
}  // namespace wavelark
