// The stream sources as a list: the job asks them in order, the resolver keeps what its own
// sources find; sources made here record what they were asked.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

#include "engine/stream_chain/stream_chain.hpp"
#include "engine/stream_resolver/innertube.hpp"
#include "engine/stream_resolver/stream_resolver.hpp"
#include "support/case_name.hpp"

namespace wavelark {
namespace {

// Who was asked, as "{source}:{search query}", in order.
struct AskLog {
    // RecordingSource takes this lock for each append, so the log stays whole if sources are asked
    // from more than one thread.
    std::mutex mutex;
    std::vector<std::string> asked;
};

// A source whose answer is fixed at construction. Each find_stream call appends "name:query" to
// the shared log and returns that answer, so a test sees both who was asked and what came back.
// The log is held by reference and must outlive the source.
class RecordingSource final : public StreamSource {
public:
    RecordingSource(std::string name, std::optional<std::string> answer, AskLog& log)
        : name_(std::move(name)), answer_(std::move(answer)), log_(log) {}

    std::optional<std::string> find_stream(const StreamRequest& request) const override {
        std::lock_guard lock(log_.mutex);
        log_.asked.push_back(name_ + ":" + request.search.query);
        return answer_;
    }

private:
    std::string name_;
    std::optional<std::string> answer_;
    AskLog& log_;
};

// Names each source after its position ("0", "1", ...), which is how the expected ask lists refer
// to them.
StreamSources recording_sources(const std::vector<std::optional<std::string>>& answers, AskLog& log) {
    StreamSources sources;
    for (size_t i = 0; i < answers.size(); ++i) {
        sources.push_back(std::make_shared<const RecordingSource>(std::to_string(i), answers[i], log));
    }
    return sources;
}

// Title and artist carry extras that the search must strip. The expected query "Artist A Song"
// drops the leading "03 - ", the "(Official Audio)" tail, and everything after the "&" in the
// artist.
Track song() {
    Track track;
    track.id = "t1";
    track.title = "03 - Song (Official Audio)";
    track.artist = "Artist A & Artist B";
    return track;
}

struct ChainCase {
    const char* name;
    std::vector<std::optional<std::string>> answers;
    std::optional<std::string> url;
    std::vector<std::string> asked;
};

class StreamChainTest : public testing::TestWithParam<ChainCase> {};

// stream_url_task asks the sources in order until one returns a value, then sends exactly one
// result to the sink. That result is StreamReady with the address and the unchanged track, or
// PlaybackError with the fixed not-found text when none answered.
TEST_P(StreamChainTest, AsksInOrderUntilOneAnswers) {
    AskLog log;
    auto sources = std::make_shared<const StreamSources>(recording_sources(GetParam().answers, log));
    std::vector<StreamTaskResult> sent;
    stream_url_task(song(), sources, Sink<StreamTaskResult>([&sent](StreamTaskResult result) {
                        sent.push_back(std::move(result));
                        return true;
                    }));

    EXPECT_EQ(log.asked, GetParam().asked);
    ASSERT_EQ(sent.size(), 1u);
    if (GetParam().url) {
        const auto* ready = std::get_if<StreamReady>(&sent[0]);
        ASSERT_NE(ready, nullptr);
        EXPECT_EQ(ready->url, *GetParam().url);
        EXPECT_EQ(ready->track, song());
    } else {
        const auto* error = std::get_if<PlaybackError>(&sent[0]);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->text, "Không tìm thấy luồng âm thanh");
    }
}

// An empty string counts as an answer and stops the chain. With no sources at all, nobody is asked
// and the error is still sent.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamChainTest,
    testing::Values(ChainCase{"first_wins", {"a", "b"}, "a", {"0:Artist A Song"}},
                    ChainCase{"empty_handed_ones_are_passed", {std::nullopt, std::nullopt, "c"}, "c",
                              {"0:Artist A Song", "1:Artist A Song", "2:Artist A Song"}},
                    ChainCase{"an_empty_address_is_an_answer", {std::nullopt, "", "c"}, "",
                              {"0:Artist A Song", "1:Artist A Song"}},
                    ChainCase{"none_answers", {std::nullopt, std::nullopt}, std::nullopt,
                              {"0:Artist A Song", "1:Artist A Song"}},
                    ChainCase{"no_sources", {}, std::nullopt, {}}),
    test::case_name);

// The request refers to the caller's track rather than holding its own, as the address comparison
// shows, so the track must outlive the request. The key is the lower-cased "artist - title" form.
TEST(StreamRequests, CarryTheTrackAndItsSearch) {
    const Track track = song();
    const StreamRequest request = make_stream_request(track);
    EXPECT_EQ(&request.track, &track);
    EXPECT_EQ(request.search.query, "Artist A Song");
    EXPECT_EQ(request.search.key, "artist a - song");
}

// The first answer is cached under the search key. The second lookup differs in case and adds
// "(Lyric Video)", yet normalises to the same key "artist - song". It is served from the cache
// with a stdout note, and the log stays at two asks.
TEST(StreamResolverSources, KeepTheFirstAnswerUnderTheSearchKey) {
    AskLog log;
    auto resolver = make_stream_resolver(recording_sources({std::nullopt, "u", "v"}, log), system_monotonic_clock());
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_stream(*resolver, "Song", "Artist"), "u");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // a success line is the source's own
    EXPECT_EQ(log.asked, (std::vector<std::string>{"0:Artist Song", "1:Artist Song"}));
    EXPECT_EQ(resolver->cache->read()->at("artist - song").url, "u");

    testing::internal::CaptureStdout();
    EXPECT_EQ(resolve_stream(*resolver, "SONG (Lyric Video)", "artist"), "u");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[stream_resolver] Cache hit for key: artist - song\n");
    EXPECT_EQ(log.asked.size(), 2u) << "a cache hit asks no source";
}

// When every source comes back empty, exactly one warning goes to stderr and nothing is cached.
TEST(StreamResolverSources, ExhaustionIsLoggedOnceAndKeepsNothing) {
    AskLog log;
    auto resolver = make_stream_resolver(recording_sources({std::nullopt, std::nullopt}, log), system_monotonic_clock());
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_stream(*resolver, "Song", "Artist"), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[stream_resolver] \u26A0\uFE0F Full-length resolvers exhausted for 'Artist Song'\n");
    EXPECT_EQ(log.asked.size(), 2u);
    EXPECT_TRUE(resolver->cache->read()->empty());
}

// Outside programs that cannot be run at all: every start throws.
class ThrowingTools final : public ToolRunner {
public:
    // Throwing instead of returning an error checks that a source built on these tools turns an
    // exception into no address rather than letting it escape the resolver.
    Result<ProcessOutput> run(const std::vector<std::string>&, const RunLimits&) override {
        throw std::runtime_error("no process table");
    }
    Result<std::unique_ptr<RunningChild>> spawn(const std::vector<std::string>&, const SpawnOptions&) override {
        throw std::runtime_error("no process table");
    }
    MonotonicClock& clock() override { return *system_monotonic_clock(); }
};

// With every tool start throwing, the source from make_innertube_source yields nothing and the
// resolver moves on to the recording source. Stderr holds only the progress line, and the log
// shows the recording source was asked once.
TEST(InnerTubeSource, ALookupThatThrowsGivesNoAddressAndTheNextSourceIsAsked) {
    AskLog log;
    JobEnv env{std::make_shared<Settings>(), std::make_shared<CancelToken>(), system_monotonic_clock(),
               std::make_shared<ThrowingTools>()};
    InnerTubeSettings innertube;
    innertube.base = "http://127.0.0.1:1";
    auto resolver = make_stream_resolver(
        {make_innertube_source(innertube, env), std::make_shared<const RecordingSource>("next", "u", log)},
        system_monotonic_clock());
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_stream(*resolver, "Song", "Artist"), "u");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[stream_resolver] Resolving stream via InnerTube for 'Artist Song'...\n");
    EXPECT_EQ(log.asked, (std::vector<std::string>{"next:Artist Song"}));
}

}  // namespace
}  // namespace wavelark
