/*
 * Covers the readers for Invidious answers and the yt-dlp runner. Bitrates may arrive as numbers
 * or decimal texts, and best_audio_format_url ranks audio formats by them. first_search_video_id
 * and first_http_line take the first usable item from a search answer or from yt-dlp output, and
 * invalid UTF-8 in that output is replaced. The run tests use a FakeSystem that records each
 * process call with its limits, to check that resolve_via_ytdlp launches the found program once
 * with ytdlp_arguments and that a cancelled job ends a hanging version probe.
 */
#include <gtest/gtest.h>

#include "engine/stream_resolver/invidious.hpp"
#include "engine/stream_resolver/ytdlp.hpp"
#include "support/case_name.hpp"
#include "support/fake_system.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace wavelark {
namespace {

// expected is 0 for every unreadable value, so 0 also stands for "no bitrate".
struct BitrateCase {
    const char* name;
    const char* json;
    uint64_t expected;
};

class JsonBitrateTest : public testing::TestWithParam<BitrateCase> {};

TEST_P(JsonBitrateTest, ReadsNumbersAndDecimalTexts) {
    EXPECT_EQ(json_bitrate(Json::parse(GetParam().json)), GetParam().expected);
}

// Text must be decimal digits with at most one leading '+' and no spaces or '-'. Text above
// 18446744073709551615 (2^64-1) gives 0 rather than wrapping. Numbers must be non-negative
// integers, so -160, 160.5 and true give 0, as do a missing key and a non-object root.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonBitrateTest,
    testing::Values(BitrateCase{"number", R"({"bitrate":160})", 160},
                    BitrateCase{"text", R"({"bitrate":"130"})", 130},
                    BitrateCase{"plus", R"({"bitrate":"+128"})", 128},
                    BitrateCase{"minus_text", R"({"bitrate":"-5"})", 0},
                    BitrateCase{"lone_plus", R"({"bitrate":"+"})", 0},
                    BitrateCase{"empty_text", R"({"bitrate":""})", 0},
                    BitrateCase{"letters", R"({"bitrate":"12a"})", 0},
                    BitrateCase{"space", R"({"bitrate":" 12"})", 0},
                    BitrateCase{"double_plus", R"({"bitrate":"++1"})", 0},
                    BitrateCase{"max_u64_text", R"({"bitrate":"18446744073709551615"})", 18446744073709551615ull},
                    BitrateCase{"beyond_u64_text", R"({"bitrate":"18446744073709551616"})", 0},
                    BitrateCase{"max_u64_number", R"({"bitrate":18446744073709551615})", 18446744073709551615ull},
                    BitrateCase{"negative_number", R"({"bitrate":-160})", 0},
                    BitrateCase{"fraction", R"({"bitrate":160.5})", 0},
                    BitrateCase{"bool", R"({"bitrate":true})", 0},
                    BitrateCase{"missing", R"({"type":"audio"})", 0},
                    BitrateCase{"not_object", R"([160])", 0}),
    test::case_name);

struct BestCase {
    const char* name;
    const char* json;
    std::optional<std::string> expected;
};

class BestAudioTest : public testing::TestWithParam<BestCase> {};

TEST_P(BestAudioTest, TakesTheHighestBitRate) {
    EXPECT_EQ(best_audio_format_url(Json::parse(GetParam().json)), GetParam().expected);
}

// Only entries whose type starts with lowercase "audio" compete, so "Audio/mp4" is ignored even at
// 999. A missing bitrate counts as 0 and a tie goes to the later entry. When the winner has no url
// the result is nullopt, not the next best entry.
INSTANTIATE_TEST_SUITE_P(
    Table, BestAudioTest,
    testing::Values(
        BestCase{"number_beats_text",
                 R"({"adaptiveFormats":[{"type":"audio/mp4","bitrate":"130","url":"a"},{"type":"audio/webm","bitrate":160,"url":"b"}]})",
                 "b"},
        BestCase{"text_beats_number",
                 R"({"adaptiveFormats":[{"type":"audio/mp4","bitrate":"170","url":"a"},{"type":"audio/webm","bitrate":160,"url":"b"}]})",
                 "a"},
        BestCase{"tie_takes_later",
                 R"({"adaptiveFormats":[{"type":"audio/mp4","bitrate":128,"url":"first"},{"type":"audio/webm","bitrate":"128","url":"second"}]})",
                 "second"},
        BestCase{"best_without_url_fails",
                 R"({"adaptiveFormats":[{"type":"audio/mp4","bitrate":1,"url":"low"},{"type":"audio/webm","bitrate":9}]})",
                 std::nullopt},
        BestCase{"type_case_counts",
                 R"({"adaptiveFormats":[{"type":"Audio/mp4","bitrate":999,"url":"upper"},{"type":"audio","bitrate":1,"url":"plain"}]})",
                 "plain"},
        BestCase{"video_ignored",
                 R"({"adaptiveFormats":[{"type":"video/mp4","bitrate":5000000,"url":"v"},{"type":"audio/mp4","url":"a"}]})",
                 "a"},
        BestCase{"no_audio", R"({"adaptiveFormats":[{"type":"video/mp4","url":"v"}]})", std::nullopt},
        BestCase{"empty_list", R"({"adaptiveFormats":[]})", std::nullopt},
        BestCase{"list_not_array", R"({"adaptiveFormats":{}})", std::nullopt},
        BestCase{"not_object", R"([])", std::nullopt}),
    test::case_name);

// Only index 0 of a top-level array is read, and a type field is not required. A non-string
// videoId gives nullopt, and so does an object root even when it has a videoId.
TEST(InvidiousSearch, OnlyTheFirstElementCounts) {
    EXPECT_EQ(first_search_video_id(Json::parse(R"([{"type":"video","videoId":"abc"}])")), "abc");
    EXPECT_EQ(first_search_video_id(Json::parse(R"([{"type":"channel"},{"videoId":"abc"}])")), std::nullopt);
    EXPECT_EQ(first_search_video_id(Json::parse(R"([{"videoId":5}])")), std::nullopt);
    EXPECT_EQ(first_search_video_id(Json::parse(R"([])")), std::nullopt);
    EXPECT_EQ(first_search_video_id(Json::parse(R"({"videoId":"abc"})")), std::nullopt);
    EXPECT_EQ(first_search_video_id(Json::parse(R"([{"videoId":""}])")), "");  // no test beyond the type
}

struct LineCase {
    const char* name;
    std::string output;
    std::optional<std::string> expected;
};

class HttpLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(HttpLineTest, TakesTheFirstAddressLine) { EXPECT_EQ(first_http_line(GetParam().output), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, HttpLineTest,
    testing::Values(LineCase{"single", "https://a/b\n", "https://a/b"},
                    LineCase{"second_line", "WARNING: x\nhttps://a/b  \n", "https://a/b"},
                    LineCase{"leading_space_not_taken", " https://a/b\nhttps://c/d\n", "https://c/d"},
                    LineCase{"crlf", "https://a/b\r\n", "https://a/b"},
                    LineCase{"no_final_newline", "x\nhttp://a", "http://a"},
                    LineCase{"upper_case_not_taken", "HTTPS://a\n", std::nullopt},
                    LineCase{"none", "nothing here\n\n", std::nullopt},
                    LineCase{"empty", "", std::nullopt},
                    LineCase{"invalid_utf8", "https://a/\xff\n", "https://a/\xEF\xBF\xBD"}),
    test::case_name);

// A truncated but well-started sequence, such as E2 82 followed by 'x', yields a single U+FFFD.
// Bytes that cannot continue a valid sequence yield one U+FFFD each: two for the overlong C0 AF,
// three for the surrogate ED A0 80 and four for F4 90 80 80, which lies above U+10FFFF.
TEST(Utf8Lossy, ReplacesEachMaximalInvalidPart) {
    EXPECT_EQ(utf8_lossy("abc"), "abc");
    EXPECT_EQ(utf8_lossy("Mưa"), "Mưa");
    EXPECT_EQ(utf8_lossy("a\xC3"), "a\xEF\xBF\xBD");                       // cut sequence
    EXPECT_EQ(utf8_lossy("\xE2\x82x"), "\xEF\xBF\xBDx");                   // one replacement for a cut 3-byte
    EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");         // overlong: two
    EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    EXPECT_EQ(utf8_lossy("\xF4\x90\x80\x80"),  // beyond U+10FFFF: four
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(YtDlpArguments, SearchTextStaysInOneArgument) {
    // The query is prefixed with "ytsearch1:" inside one argv element, so ';' and the words after
    // it stay plain text when the vector is run without a shell. The format selector lists
    // alternatives tried left to right, starting with itag 140.
    std::vector<std::string> expected{"ytsearch1:Sơn Tùng; rm -rf x", "--get-url", "-f", "140/ba[ext=m4a]/ba/b",
                                      "--no-warnings", "--no-playlist", "--force-ipv4", "--socket-timeout", "8"};
    EXPECT_EQ(ytdlp_arguments("Sơn Tùng; rm -rf x"), expected);
}

// The found program runs once with the search arguments, without a time limit of its own (yt-dlp
// has its socket timeout) but with the cancel token and a 1 MiB cap on its output; only a clean
// exit counts.
TEST(YtDlpRun, RunsTheFoundProgramOnceWithItsBounds) {
    // The candidate file is created empty so that the path exists; the fake answers for it instead
    // of executing it.
    test::TempDir dir;
    const std::string program = dir / "yt-dlp";
    test::write_text_file(program, "");
    CancelToken cancel;
    // 0 is a clean exit and 1 << 8 is the wait status for exit code 1. Both runs print a URL after
    // a noise line, so only the status decides whether the URL is returned.
    for (const int status : {0, 1 << 8}) {
        SCOPED_TRACE(status);
        // A fresh fake for each status keeps runs() down to the single call of that iteration.
        test::FakeSystem fake;
        fake.answer(program, [status](const test::Call&) -> Result<ProcessOutput> {
            ProcessOutput output;
            output.status = status;
            output.out = "[info] noise\nhttps://a.example/audio\n";
            return output;
        });
        const auto url = resolve_via_ytdlp("Song A", {program}, &cancel, *fake.tools);
        EXPECT_EQ(url, status == 0 ? std::optional<std::string>("https://a.example/audio") : std::nullopt);
        const auto runs = fake.runs();
        ASSERT_EQ(runs.size(), 1u);
        std::vector<std::string> expected{program};
        for (auto& argument : ytdlp_arguments("Song A")) expected.push_back(argument);
        EXPECT_EQ(runs[0].argv, expected);
        EXPECT_EQ(runs[0].limits.timeout, std::chrono::milliseconds(0));
        EXPECT_EQ(runs[0].limits.cancel, &cancel);
        EXPECT_EQ(runs[0].limits.max_output_bytes, 1u << 20);
    }
}

// Without a candidate the search path is probed; a probe that hangs is killed once the job is
// cancelled, and nothing is run.
TEST(YtDlpRun, HangingProbeEndsWithTheCancelledJob) {
    // The token is cancelled before the call, so the probe starts inside a job that is already
    // cancelled.
    test::FakeSystem fake;
    CancelToken cancel;
    cancel.cancel();
    // With an empty candidate list, resolve_via_ytdlp probes the bare name "yt-dlp" with
    // --version. The log must then show that probe followed by the two SIGKILL records, and no
    // search run follows.
    EXPECT_EQ(resolve_via_ytdlp("Song A", {}, &cancel, *fake.tools), std::nullopt);
    EXPECT_EQ(fake.log(), (std::vector<test::Call>{{"yt-dlp", "--version"}, test::signalled(SIGKILL, true),
                                                   test::signalled(SIGKILL, false)}));
    EXPECT_TRUE(fake.runs().empty());
}

}  // namespace
}  // namespace wavelark
