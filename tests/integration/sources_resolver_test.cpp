// The stream resolver and its three sources against local servers and fake programs.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "engine/stream_resolver/innertube.hpp"
#include "engine/stream_resolver/invidious.hpp"
#include "engine/stream_resolver/stream_resolver.hpp"
#include "engine/stream_resolver/ytdlp.hpp"
#include "platform/formats/json.hpp"
#include "support/case_name.hpp"
#include "support/lazy_text.hpp"
#include "support/sources_support.hpp"

namespace wavelark {
namespace {

using test::ScopedEnv;
using test::SourcesServer;
using test::TempDir;

// Tests the three stream sources one at a time. innertube_lookup runs against an in-process
// HTTP(S) server and against shell scripts that stand in for curl. resolve_via_invidious runs
// against a server that answers per instance path segment, and resolve_via_ytdlp and find_ytdlp
// run against fake programs found through YT_DLP_PATH, candidate lists and PATH. The fake services
// record targets, bodies and headers under a mutex, because handlers run on server threads while
// the test reads the fields afterwards. Fake programs log their arguments one per line and then
// --end--, so counting that marker counts runs. The failure tables check that each bad answer
// yields std::nullopt, and where it matters, whether a second request was made.
const char* kSearchAnswer = R"({"responseContext":{"visitorData":"Cgt4"},"contents":{"sectionListRenderer":{"contents":[
 {"itemSectionRenderer":{"contents":[
   {"videoWithContextRenderer":{"videoId":"Llw9Q6akRo4","headline":{"runs":[{"text":"Lạc Trôi"}]},"lengthText":{"runs":[{"text":"4:33"}]}}},
   {"videoWithContextRenderer":{"videoId":"ZZZZZZZZZZZ"}}]}}]}}})";

// Holds one muxed format and three adaptive ones. The expected pick is the itag 140 entry, not the
// higher-bitrate 251, and its percent escapes must come through unchanged (see kInnerTubeUrl).
const char* kPlayerAnswer = R"({"playabilityStatus":{"status":"OK"},"streamingData":{"expiresInSeconds":"21540",
 "formats":[{"itag":18,"url":"https://rr.example/videoplayback?itag=18","mimeType":"video/mp4; codecs=\"avc1.42001E, mp4a.40.2\"","audioChannels":2}],
 "adaptiveFormats":[
   {"itag":137,"url":"https://rr.example/videoplayback?itag=137","mimeType":"video/mp4; codecs=\"avc1.640028\""},
   {"itag":251,"url":"https://rr.example/videoplayback?itag=251","mimeType":"audio/webm; codecs=\"opus\"","bitrate":150000,"audioChannels":2},
   {"itag":140,"url":"https://rr.example/videoplayback?itag=140&sig=a%2Fb","mimeType":"audio/mp4; codecs=\"mp4a.40.2\"","bitrate":130000,"audioChannels":2}]}})";

// The exact URL of the itag 140 entry above, escapes included.
constexpr const char* kInnerTubeUrl = "https://rr.example/videoplayback?itag=140&sig=a%2Fb";

// A fake InnerTube service: records the requests and answers with the given bodies.
struct InnerTubeService {
    // The handlers read search_status and the answer strings at request time, under the mutex, so
    // a test may change them after construction but before calling the lookup.
    explicit InnerTubeService(SourcesServer::Tls tls = SourcesServer::Tls::None) : server(tls) {
        server.http().Post("/youtubei/v1/search", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            search_target = req.target;
            search_body = req.body;
            search_type = req.get_header_value("Content-Type");
            res.status = search_status;
            res.set_content(search_answer, "application/json");
        });
        server.http().Post("/youtubei/v1/player", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            player_target = req.target;
            player_body = req.body;
            // The order is fixed for the comparison in RealCurlSendsBothRequestsAndPicksItag140:
            // content type, client name, client version, origin, user agent.
            player_headers = {req.get_header_value("Content-Type"), req.get_header_value("X-YouTube-Client-Name"),
                              req.get_header_value("X-YouTube-Client-Version"), req.get_header_value("Origin"),
                              req.get_header_value("User-Agent")};
            res.set_content(player_answer, "application/json");
        });
        server.start();
    }
    ~InnerTubeService() { server.stop(); }  // no handler may outlive the fields below

    SourcesServer server;
    std::mutex mutex;
    int search_status = 200;
    std::string search_answer = kSearchAnswer;
    std::string player_answer = kPlayerAnswer;
    std::string search_target, search_body, search_type, player_target, player_body;
    std::vector<std::string> player_headers;
};

// Fixed origin and visitor data, so that tests can rebuild the expected player body and headers
// from the same settings.
InnerTubeSettings innertube_settings(const std::string& base) {
    InnerTubeSettings settings;
    settings.base = base;
    settings.origin = "https://origin.example";
    settings.visitor_data = "CgtEZ3VQb0JrOWpRMCiAiZq7BjIKCgJWThIEGgAgYQ==";
    return settings;
}

// Runs the real curl through process_tool_runner with no cancel token. The expected bodies come
// from innertube_search_body and innertube_player_body, so this checks that those are what is
// sent, not what they contain.
TEST(InnerTubeLookup, RealCurlSendsBothRequestsAndPicksItag140) {
    InnerTubeService service;
    InnerTubeSettings settings = innertube_settings(service.server.base_url());
    testing::internal::CaptureStderr();
    auto url = innertube_lookup(settings, "Sơn Tùng M-TP Lạc Trôi", nullptr, *process_tool_runner());
    const std::string err = testing::internal::GetCapturedStderr();

    ASSERT_EQ(url, kInnerTubeUrl);
    // Exactly one stderr line, naming the first video id in the search answer and the query.
    EXPECT_EQ(err, "[InnerTube] Found videoId: Llw9Q6akRo4 for query: Sơn Tùng M-TP Lạc Trôi\n");
    EXPECT_EQ(service.search_target, "/youtubei/v1/search?prettyPrint=false");
    EXPECT_EQ(service.search_body, innertube_search_body("Sơn Tùng M-TP Lạc Trôi"));
    EXPECT_EQ(service.search_type, "application/json");
    EXPECT_EQ(service.player_target, "/youtubei/v1/player?prettyPrint=false");
    EXPECT_EQ(service.player_body, innertube_player_body("Llw9Q6akRo4", settings.visitor_data));
    std::vector<std::string> headers{"application/json", "101", "1.02", "https://origin.example",
                                     std::string(kInnerTubePlayerUserAgent)};
    EXPECT_EQ(service.player_headers, headers);
}

// The same lookup gives the URL against a server whose certificate the curl run accepts, and
// nullopt against one it rejects.
TEST(SourcesHttpsInnerTube, RealCurlVerifiesTheServer) {
    InnerTubeService trusted(SourcesServer::Tls::Trusted);
    EXPECT_EQ(innertube_lookup(innertube_settings(trusted.server.base_url()), "A B", nullptr, *process_tool_runner()),
              kInnerTubeUrl);

    InnerTubeService untrusted(SourcesServer::Tls::Untrusted);
    EXPECT_EQ(innertube_lookup(innertube_settings(untrusted.server.base_url()), "A B", nullptr, *process_tool_runner()),
              std::nullopt);
    // An empty search_body shows that no request reached the handler of the rejected server.
    EXPECT_TRUE(untrusted.search_body.empty());
}

// player_asked says whether the search got far enough to trigger a player request.
struct InnerTubeBadCase {
    const char* name;
    int search_status;
    std::string search_answer;
    std::string player_answer;
    bool player_asked;
};

class InnerTubeBadAnswerTest : public testing::TestWithParam<InnerTubeBadCase> {};

// Every case ends in nullopt.
TEST_P(InnerTubeBadAnswerTest, GivesNoneWithoutALine) {
    const auto& c = GetParam();
    InnerTubeService service;
    service.search_status = c.search_status;
    service.search_answer = c.search_answer;
    service.player_answer = c.player_answer;
    testing::internal::CaptureStderr();
    auto url = innertube_lookup(innertube_settings(service.server.base_url()), "A B", nullptr, *process_tool_runner());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(url, std::nullopt);
    // The player body and the "Found videoId" line must agree with player_asked, so the line is
    // printed exactly when a video id was found and the player endpoint was called.
    EXPECT_EQ(!service.player_body.empty(), c.player_asked);
    EXPECT_EQ(err.find("[InnerTube] Found videoId") != std::string::npos, c.player_asked);
}

// search_truncated keeps the first 120 bytes of a valid answer, cutting the JSON mid-object, and
// no_video has the right shape but no items. The three player cases fail only after the search has
// succeeded, so their player_asked is true.
INSTANTIATE_TEST_SUITE_P(
    Table, InnerTubeBadAnswerTest,
    testing::Values(
        InnerTubeBadCase{"error_status", 400,
                         R"({"error":{"code":400,"message":"Request contains an invalid argument.","status":"INVALID_ARGUMENT"}})",
                         kPlayerAnswer, false},
        InnerTubeBadCase{"search_not_json", 200, "<html>captcha</html>", kPlayerAnswer, false},
        InnerTubeBadCase{"search_empty", 200, "", kPlayerAnswer, false},
        InnerTubeBadCase{"search_truncated", 200, std::string(kSearchAnswer).substr(0, 120), kPlayerAnswer, false},
        InnerTubeBadCase{"no_video", 200, R"({"contents":{"sectionListRenderer":{"contents":[]}}})", kPlayerAnswer,
                         false},
        InnerTubeBadCase{"player_login_required", 200, kSearchAnswer,
                         R"({"playabilityStatus":{"status":"LOGIN_REQUIRED","reason":"Sign in to confirm"}})", true},
        InnerTubeBadCase{"player_ciphered_only", 200, kSearchAnswer,
                         R"({"streamingData":{"adaptiveFormats":[{"itag":140,"signatureCipher":"s=abc&url=x"}]}})",
                         true},
        InnerTubeBadCase{"player_not_json", 200, kSearchAnswer, "Service unavailable", true}),
    test::case_name);

// Fake curl programs: what the lookup does with the program's exit status and output.
struct FakeCurl {
    // The script prologue stores the last argument in $last and enters the temp directory. A body
    // can then branch on whether that argument mentions search and print the canned answers
    // written beside it. write_fake_program logs every run's arguments to args.log.
    FakeCurl(const std::string& body) {
        write_text_file(dir / "search.json", kSearchAnswer);
        write_text_file(dir / "player.json", kPlayerAnswer);
        test::write_fake_program(dir / "curl",
                                 "for a; do last=$a; done\ncd '" + dir.path() + "'\n" + body, log());
    }
    // One log shared by every run of the fake program, so it accumulates across the search and
    // player calls.
    std::string log() const { return dir / "args.log"; }
    static void write_text_file(const std::string& path, const std::string& text) { test::write_text_file(path, text); }
    TempDir dir;
};

// runs counts the --end-- markers: 1 means the lookup stopped after the search, 2 that it went on
// to the player request.
struct FakeCurlCase {
    const char* name;
    std::string body;
    std::optional<std::string> url;
    size_t runs;
};

class InnerTubeFakeCurlTest : public testing::TestWithParam<FakeCurlCase> {};

// curl_program points at the script, so the https base is never contacted; stderr is captured only
// to keep the output quiet.
TEST_P(InnerTubeFakeCurlTest, HandlesExitStatusAndOutput) {
    FakeCurl fake(GetParam().body);
    InnerTubeSettings settings = innertube_settings("https://yt.example");
    settings.curl_program = fake.dir / "curl";
    testing::internal::CaptureStderr();
    auto url = innertube_lookup(settings, "A B", nullptr, *process_tool_runner());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(url, GetParam().url);
    // Counting markers rather than lines keeps the check independent of how many arguments each
    // run had.
    auto lines = test::read_lines(fake.log());
    EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), "--end--")), GetParam().runs);
}

// Any non-zero exit fails the lookup even when valid JSON was printed (json_but_failed,
// partial_transfer_exit_18), while 200000 bytes on stderr don't disturb a successful run. The two
// padded cases differ only in size: about 3 MB passes and about 40 MB does not, so the output cap
// lies between them. large_but_fine also shows that a bare object with a top-level videoId is
// accepted as a search answer.
INSTANTIATE_TEST_SUITE_P(
    Table, InnerTubeFakeCurlTest,
    testing::Values(
        FakeCurlCase{"answers", "case \"$last\" in *search*) cat search.json;; *) cat player.json;; esac",
                     kInnerTubeUrl, 2},
        FakeCurlCase{"timeout_exit_28", "exit 28", std::nullopt, 1},
        FakeCurlCase{"json_but_failed", "cat search.json; exit 7", std::nullopt, 1},
        FakeCurlCase{"empty_output", "exit 0", std::nullopt, 1},
        FakeCurlCase{"player_fails", "case \"$last\" in *search*) cat search.json;; *) exit 22;; esac", std::nullopt,
                     2},
        FakeCurlCase{"stderr_only", "echo 'curl: (6) Could not resolve host' >&2; exit 6", std::nullopt, 1},
        FakeCurlCase{"noisy_stderr_succeeds",
                     "head -c 200000 /dev/zero >&2; case \"$last\" in *search*) cat search.json;; *) cat player.json;; esac",
                     kInnerTubeUrl, 2},
        FakeCurlCase{"truncated_output", "head -c 100 search.json", std::nullopt, 1},
        FakeCurlCase{"partial_transfer_exit_18", "cat search.json; exit 18", std::nullopt, 1},
        // A valid answer, but beyond the output cap.
        FakeCurlCase{"huge_output",
                     "case \"$last\" in *search*) printf '{\"videoId\":\"Llw9Q6akRo4\",\"pad\":\"'; "
                     "head -c 40000000 /dev/zero | tr '\\0' a; printf '\"}';; *) cat player.json;; esac",
                     std::nullopt, 1},
        FakeCurlCase{"large_but_fine",
                     "case \"$last\" in *search*) printf '{\"videoId\":\"Llw9Q6akRo4\",\"pad\":\"'; "
                     "head -c 3000000 /dev/zero | tr '\\0' a; printf '\"}';; *) cat player.json;; esac",
                     kInnerTubeUrl, 2}),
    test::case_name);

// The query contains a quote and shell metacharacters. The log must equal the search and player
// commands from innertube_search_command and innertube_player_command, each without its first
// element and each followed by --end--. That shows every argument reached the program as one item,
// and that the video id for the player call came from the search answer.
TEST(InnerTubeFakeCurl, ReceivesExactlyTheArgumentLists) {
    FakeCurl fake("case \"$last\" in *search*) cat search.json;; *) cat player.json;; esac");
    InnerTubeSettings settings = innertube_settings("https://yt.example");
    settings.curl_program = fake.dir / "curl";
    testing::internal::CaptureStderr();
    ASSERT_EQ(innertube_lookup(settings, "A'; rm -rf / #", nullptr, *process_tool_runner()), kInnerTubeUrl);
    testing::internal::GetCapturedStderr();
    std::vector<std::string> expected = innertube_search_command(settings, "A'; rm -rf / #");
    // The first element is the program itself, which the script does not see among its arguments.
    expected.erase(expected.begin());
    expected.push_back("--end--");
    auto player = innertube_player_command(settings, "Llw9Q6akRo4");
    expected.insert(expected.end(), player.begin() + 1, player.end());
    expected.push_back("--end--");
    EXPECT_EQ(test::read_lines(fake.log()), expected);
}

// A program path that doesn't exist yields nullopt rather than an exception.
TEST(InnerTubeFakeCurl, MissingProgramGivesNone) {
    InnerTubeSettings settings = innertube_settings("https://yt.example");
    settings.curl_program = "/nonexistent/wavelark/curl";
    EXPECT_EQ(innertube_lookup(settings, "A B", nullptr, *process_tool_runner()), std::nullopt);
}

// The token is cancelled before the call while the script would sleep for 30 seconds. The result
// must be nullopt, and the test returns quickly only if the child is ended.
TEST(InnerTubeFakeCurl, CancellationEndsAHangingChild) {
    FakeCurl fake("exec sleep 30");
    InnerTubeSettings settings = innertube_settings("https://yt.example");
    settings.curl_program = fake.dir / "curl";
    CancelToken cancel;
    cancel.cancel();
    EXPECT_EQ(innertube_lookup(settings, "A B", &cancel, *process_tool_runner()), std::nullopt);
}

// Invidious.

struct InvidiousService {
    // Both routes capture the first path segment as the instance name, so one server stands in for
    // many instances. answer looks up "<instance>/search" or "<instance>/video" and defaults to
    // status 200 with an empty body.
    InvidiousService() {
        // The regex requires a word-character segment before /api/v1, so an address without an
        // instance name would not match this route.
        server.http().Get(R"(/(\w+)/api/v1/search)", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            answer(req.matches[1], "search", res);
        });
        server.http().Get(R"(/(\w+)/api/v1/videos/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            answer(req.matches[1], "video", res);
        });
        server.start();
    }
    void record(const httplib::Request& req) {
        std::lock_guard lock(mutex);
        targets.push_back(req.target);
        agents.push_back(req.get_header_value("User-Agent"));
    }
    // The maps are copied out under the lock, and the lock is released before the optional wait,
    // so a slow answer doesn't block other handlers or record.
    void answer(const std::string& instance, const std::string& kind, httplib::Response& res) {
        std::string key = instance + "/" + kind;
        std::string body;
        int status = 200;
        bool sleep = false;
        {
            std::lock_guard lock(mutex);
            sleep = slow.count(key) != 0u;
            if (auto it = bodies.find(key); it != bodies.end()) body = it->second;
            if (auto it = statuses.find(key); it != statuses.end()) status = it->second;
        }
        // A slow key waits up to 3 seconds before answering, well past the 1500 ms client timeout
        // that search_slow uses.
        if (sleep) server.wait_unless_stopping(std::chrono::milliseconds(3000));
        res.status = status;
        res.set_content(body, "application/json");
    }
    ~InvidiousService() { server.stop(); }  // no handler may outlive the maps below
    // Joins base URL, instance name and an optional trailing part; the trailing slashes let tests
    // check that they are dropped from request targets.
    std::string instance(const std::string& name, const std::string& trailing = "") const {
        return server.base_url() + "/" + name + trailing;
    }

    SourcesServer server;
    std::mutex mutex;
    std::map<std::string, std::string> bodies;
    std::map<std::string, int> statuses;
    std::set<std::string> slow;
    std::vector<std::string> targets;
    std::vector<std::string> agents;
};

const char* kInvidiousSearch = R"([{"type":"video","title":"Lạc Trôi","videoId":"Llw9Q6akRo4","author":"Sơn Tùng M-TP","lengthSeconds":273}])";
// Of the two audio formats, 251 has the higher bitrate (160734 against 130482) and is the expected
// pick. Format 137 has a higher bitrate still but is video. Bitrates and itags are strings here,
// unlike the InnerTube answer.
const char* kInvidiousVideo = R"({"type":"video","title":"Lạc Trôi","videoId":"Llw9Q6akRo4","adaptiveFormats":[
 {"init":"0-722","index":"723-1102","bitrate":"130482","url":"https://inv.example/videoplayback?itag=140","itag":"140","type":"audio/mp4; codecs=\"mp4a.40.2\"","container":"m4a"},
 {"bitrate":"160734","url":"https://inv.example/videoplayback?itag=251","itag":"251","type":"audio/webm; codecs=\"opus\"","container":"webm"},
 {"bitrate":"2474000","url":"https://inv.example/videoplayback?itag=137","itag":"137","type":"video/mp4; codecs=\"avc1.640028\""}]})";

// Starts from the resolver's Invidious HTTP settings with a fresh cancel token, then sets the
// timeout and caps bodies at 1 << 20 = 1048576 bytes, a cap that search_huge (2 << 20 spaces)
// exceeds.
std::unique_ptr<HttpClient> short_client(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    HttpClientConfig config = http_client_config(InvidiousSettings{}.http, std::make_shared<CancelToken>());
    config.timeout = timeout;
    config.max_body_bytes = 1u << 20;
    return std::make_unique<HttpClient>(config);
}

// Instance one fails with 502, two's search works but its video answer isn't JSON, and three
// succeeds. The targets show that each failure moves on to the next instance in order.
TEST(InvidiousFallback, TriesInstancesInOrderUntilOneAnswers) {
    InvidiousService service;
    service.statuses["one/search"] = 502;
    service.bodies["two/search"] = kInvidiousSearch;
    service.bodies["two/video"] = "<html>rate limited</html>";
    service.bodies["three/search"] = kInvidiousSearch;
    service.bodies["three/video"] = kInvidiousVideo;
    auto client = short_client();
    auto url = resolve_via_invidious(
        *client, {service.instance("one"), service.instance("two", "/"), service.instance("three", "///")},
        "Sơn Tùng M-TP Lạc Trôi");
    EXPECT_EQ(url, "https://inv.example/videoplayback?itag=251");
    // Trailing slashes on the instance addresses are gone from the targets, and the query is
    // percent-encoded UTF-8 with spaces as %20 and type=video added.
    const std::string search = "/api/v1/search?q=S%C6%A1n%20T%C3%B9ng%20M-TP%20L%E1%BA%A1c%20Tr%C3%B4i&type=video";
    std::vector<std::string> expected{"/one" + search, "/two" + search, "/two/api/v1/videos/Llw9Q6akRo4",
                                      "/three" + search, "/three/api/v1/videos/Llw9Q6akRo4"};
    EXPECT_EQ(service.targets, expected);
    // Only the first request's agent is checked; it is the default from InvidiousSettings.
    EXPECT_EQ(service.agents.front(), "Mozilla/5.0 (Linux; Android 10; Mobile) AppleWebKit/537.36");
}

// search accepts either text or a lambda that builds it, as search_huge does.
struct InvidiousCase {
    const char* name;
    test::LazyText search;
    int video_status;
    std::string video;
    bool slow_search;
};

class InvidiousBadAnswerTest : public testing::TestWithParam<InvidiousCase> {};

// Each bad case must give nullopt on its own and must not stop the fallback: with good listed
// after bad, good's URL comes back.
TEST_P(InvidiousBadAnswerTest, EndsTheInstance) {
    const auto& c = GetParam();
    InvidiousService service;
    service.bodies["bad/search"] = c.search.text();
    service.statuses["bad/video"] = c.video_status;
    service.bodies["bad/video"] = c.video;
    if (c.slow_search) service.slow.insert("bad/search");
    service.bodies["good/search"] = kInvidiousSearch;
    service.bodies["good/video"] = kInvidiousVideo;
    // The slow answer passes the limit by far, so a slow (sanitized) build still tells them apart.
    auto client = short_client(std::chrono::milliseconds(c.slow_search ? 1500 : 5000));
    EXPECT_EQ(resolve_via_invidious(*client, {service.instance("bad")}, "q"), std::nullopt);
    EXPECT_EQ(resolve_via_invidious(*client, {service.instance("bad"), service.instance("good")}, "q"),
              "https://inv.example/videoplayback?itag=251");
}

// first_is_channel shows that only the first search result is considered, since a later video
// entry doesn't rescue the instance. best_without_url shows that the highest-bitrate audio entry
// is picked before its url is checked, so a lower entry that has a url doesn't rescue it either.
INSTANTIATE_TEST_SUITE_P(
    Table, InvidiousBadAnswerTest,
    testing::Values(
        InvidiousCase{"search_not_json", "Too many requests", 200, kInvidiousVideo, false},
        InvidiousCase{"search_object", R"({"error":"Could not fetch"})", 200, kInvidiousVideo, false},
        InvidiousCase{"search_empty", "[]", 200, kInvidiousVideo, false},
        InvidiousCase{"first_is_channel", R"([{"type":"channel","author":"x"},{"type":"video","videoId":"abc"}])", 200,
                      kInvidiousVideo, false},
        InvidiousCase{"search_truncated", std::string(kInvidiousSearch).substr(0, 40), 200, kInvidiousVideo, false},
        InvidiousCase{"search_huge", [] { return "[" + std::string(2u << 20, ' ') + "]"; }, 200, kInvidiousVideo, false},
        InvidiousCase{"search_slow", kInvidiousSearch, 200, kInvidiousVideo, true},
        InvidiousCase{"video_status", kInvidiousSearch, 500, kInvidiousVideo, false},
        InvidiousCase{"video_no_formats", kInvidiousSearch, 200, R"({"title":"x"})", false},
        InvidiousCase{"video_empty_formats", kInvidiousSearch, 200, R"({"adaptiveFormats":[]})", false},
        InvidiousCase{"video_only_video", kInvidiousSearch, 200,
                      R"({"adaptiveFormats":[{"type":"video/mp4","bitrate":"1","url":"v"}]})", false},
        InvidiousCase{"best_without_url", kInvidiousSearch, 200,
                      R"({"adaptiveFormats":[{"type":"audio/mp4","bitrate":"1","url":"low"},{"type":"audio/webm","bitrate":"2"}]})",
                      false}),
    test::case_name);

// An id containing slashes, a query and a fragment is percent-encoded into a single /videos/
// segment, so the request still reaches instance one's videos route.
TEST(InvidiousFallback, AHostileIdStaysOnePathSegment) {
    InvidiousService service;
    service.bodies["one/search"] = R"([{"type":"video","videoId":"../../x?y=1#z"}])";
    service.bodies["one/video"] = kInvidiousVideo;
    auto client = short_client();
    EXPECT_EQ(resolve_via_invidious(*client, {service.instance("one")}, "q"),
              "https://inv.example/videoplayback?itag=251");
    // Exactly two requests: the search, then one video lookup with the encoded id.
    ASSERT_EQ(service.targets.size(), 2u);
    EXPECT_EQ(service.targets[1], "/one/api/v1/videos/..%2F..%2Fx%3Fy%3D1%23z");
}

// Both addresses point at port 9 on the loopback. With no answer from either, and with an empty
// instance list, the result is nullopt.
TEST(InvidiousFallback, NoInstanceReachableGivesNone) {
    auto client = short_client();
    EXPECT_EQ(resolve_via_invidious(*client, {"http://127.0.0.1:9", "http://127.0.0.1:9/"}, "q"), std::nullopt);
    EXPECT_EQ(resolve_via_invidious(*client, {}, "q"), std::nullopt);
}

// yt-dlp.

struct YtDlpCase {
    const char* name;
    std::string body;
    std::optional<std::string> url;
};

class YtDlpTest : public testing::TestWithParam<YtDlpCase> {};

// YT_DLP_PATH selects the fake program. stderr must hold exactly the start line, which names the
// program path and the query.
TEST_P(YtDlpTest, ReadsTheFirstAddressLine) {
    TempDir dir;
    // Each case writes its own script and log into a fresh temp directory, so the log holds one
    // run.
    const std::string program = test::write_fake_program(dir / "yt-dlp", GetParam().body, dir / "args.log");
    ScopedEnv env("YT_DLP_PATH", program);
    testing::internal::CaptureStderr();
    auto url = resolve_via_ytdlp("Sơn Tùng M-TP Lạc Trôi", {}, nullptr, *process_tool_runner());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(url, GetParam().url);
    EXPECT_EQ(err, "[stream_resolver] Resolving audio via fallback yt-dlp (" + program +
                       ") for 'Sơn Tùng M-TP Lạc Trôi'...\n");
    // The logged arguments must equal ytdlp_arguments followed by a single --end--, so the program
    // runs once per resolve.
    std::vector<std::string> expected = ytdlp_arguments("Sơn Tùng M-TP Lạc Trôi");
    expected.push_back("--end--");
    EXPECT_EQ(test::read_lines(dir / "args.log"), expected);
}

// The result is the first line that starts with an address after trailing spaces and CR are
// trimmed. A line with a leading space is skipped (space_before), and a non-zero exit or a kill
// discards any printed address (failed, killed).
INSTANTIATE_TEST_SUITE_P(
    Table, YtDlpTest,
    testing::Values(
        YtDlpCase{"one_line", "echo 'https://rr.example/videoplayback?itag=140'", "https://rr.example/videoplayback?itag=140"},
        YtDlpCase{"second_line", "echo 'WARNING: nothing'; echo 'https://a/b  '", "https://a/b"},
        YtDlpCase{"space_before", "echo ' https://a/b'; echo 'http://c/d'", "http://c/d"},
        YtDlpCase{"crlf", "printf 'https://a/b\\r\\n'", "https://a/b"},
        YtDlpCase{"no_address", "echo 'ERROR: no results'", std::nullopt},
        YtDlpCase{"failed", "echo 'https://a/b'; echo 'ERROR: x' >&2; exit 1", std::nullopt},
        YtDlpCase{"killed", "kill -9 $$", std::nullopt}),
    test::case_name);

// The order checked here: an existing YT_DLP_PATH wins, and a missing or non-UTF-8 one falls
// through to the first existing candidate. With neither, the bare name yt-dlp comes back only if
// running it from PATH with --version succeeds. A failing or absent program on PATH gives nullopt.
TEST(FindYtDlp, EnvironmentThenCandidatesThenSearchPath) {
    TempDir dir;
    const std::string from_env = test::write_fake_program(dir / "env-yt-dlp", "exit 0");
    const std::string candidate = test::write_fake_program(dir / "cand-yt-dlp", "exit 0");
    std::filesystem::create_directory(dir / "bin");
    const std::string on_path = test::write_fake_program(dir / "bin/yt-dlp", "[ \"$1\" = --version ] && echo 2024.08.06", dir / "path.log");
    const std::vector<std::string> candidates{dir / "missing", candidate};
    // dir/bin is put first on PATH so that the bare-name check finds the fake yt-dlp there.
    ScopedEnv path("PATH", dir / "bin" + ":/usr/bin:/bin");
    {
        ScopedEnv env("YT_DLP_PATH", from_env);
        EXPECT_EQ(find_ytdlp(candidates, nullptr, *process_tool_runner()), from_env);
    }
    {
        ScopedEnv env("YT_DLP_PATH", dir / "missing-env");  // missing: the candidates come next
        EXPECT_EQ(find_ytdlp(candidates, nullptr, *process_tool_runner()), candidate);
    }
    {
        ScopedEnv env("YT_DLP_PATH", std::string("\xff\xfe"));  // not UTF-8
        EXPECT_EQ(find_ytdlp(candidates, nullptr, *process_tool_runner()), candidate);
    }
    ScopedEnv env("YT_DLP_PATH", std::nullopt);
    EXPECT_EQ(find_ytdlp({dir / "missing"}, nullptr, *process_tool_runner()), "yt-dlp");
    // path.log shows a single --version run; the earlier calls never reached PATH because
    // YT_DLP_PATH or a candidate answered first.
    EXPECT_EQ(test::read_lines(dir / "path.log"), (std::vector<std::string>{"--version", "--end--"}));

    test::write_fake_program(dir / "bin/yt-dlp", "exit 3");
    // The fake on PATH now exits 3, so the --version check fails and nothing is found.
    EXPECT_EQ(find_ytdlp({dir / "missing"}, nullptr, *process_tool_runner()), std::nullopt);
    std::filesystem::remove(dir / "bin/yt-dlp");
    EXPECT_EQ(find_ytdlp({dir / "missing"}, nullptr, *process_tool_runner()), std::nullopt);
    testing::internal::CaptureStderr();
    // When no program is found, resolve_via_ytdlp returns nullopt without printing its start line.
    EXPECT_EQ(resolve_via_ytdlp("q", {dir / "missing"}, nullptr, *process_tool_runner()), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing found: no line
}

// A dangling symlink counts as missing, and a link to an existing program is returned as the
// link's own path, not its target.
TEST(FindYtDlp, FollowsSymbolicLinks) {
    TempDir dir;
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    const std::string real = test::write_fake_program(dir / "real", "exit 0");
    std::filesystem::create_symlink(real, dir / "link");
    ScopedEnv env("YT_DLP_PATH", std::nullopt);
    EXPECT_EQ(find_ytdlp({dir / "dangling", dir / "link"}, nullptr, *process_tool_runner()), dir / "link");
}

}  // namespace
}  // namespace wavelark
