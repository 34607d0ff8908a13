#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/os/files.hpp"
#include "support/binary_runner.hpp"
#include "support/media_http_server.hpp"
#include "support/temp_dir.hpp"

namespace wavelark {
namespace {

// The real binary for the 180 frames of a screenshot run (about 3 s), its chart's three visible covers
// all answering 404: each is asked for again only after a wait, not in every frame.
TEST(BinaryCovers, AFailingCoverIsRequestedAFewTimesNotOncePerFrame) {
    test::MediaHttpServer server([](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html><body>Not Found</body></html>", "text/html");
    });
    test::TempDir dir;
    std::string entries;
    for (int rank = 1; rank <= 3; ++rank) {
        const std::string n = std::to_string(rank);
        if (!entries.empty()) entries += ",";
        entries += "[\"" + n + "\"," + n + ",\"T" + n + "\",\"A\",\"B\",\"" + server.base_url() + "/cover-" + n +
                   ".jpg\",null,\"vn\"]";
    }
    ASSERT_TRUE(create_directories(dir / "cache"));
    ASSERT_TRUE(write_file(dir / "cache/trending_cache.json",
                           "{\"vietnam\":[" + entries + "],\"global\":[],\"last_updated\":null}"));

    auto run = test::run_binary(dir.path(), "SDL_VIDEODRIVER=dummy", "--screenshot s.png");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_NE(run.err.find("[Trending] Loaded cached playlist: 3 VN, 0 Global tracks\n"), std::string::npos) << run.err;

    std::map<std::string, size_t> per_cover;
    for (const auto& request : server.requests()) per_cover[request.path] += 1;
    ASSERT_EQ(per_cover.size(), 3u);
    // The first try at once, the second 2 s after it failed; one more only when frames ran late.
    for (const auto& [path, count] : per_cover) {
        EXPECT_GE(count, 1u) << path;
        EXPECT_LE(count, 3u) << path;
    }
}

}  // namespace
}  // namespace wavelark
