// Hostile stored files and answers, kind by kind: FIFOs and device links where a cache or settings
// file belongs, files just past their caps, documents nested past the depth limit, covers that
// decode past their bound, and update archives that would fill the card. The program never hangs,
// never ends abnormally, and refuses each without reading or allocating past the bound.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/system_volume.hpp"
#include "engine/cover_art/cover_art.hpp"
#include "engine/cover_art/cover_cache.hpp"
#include "engine/lyrics/lyrics_query.hpp"
#include "engine/stream_resolver/innertube.hpp"
#include "engine/trending/chart_refresh.hpp"
#include "engine/trending/itunes_feed.hpp"
#include "engine/trending/trending_store.hpp"
#include "main/app_message.hpp"
#include "platform/os/files.hpp"
#include "platform/formats/json.hpp"
#include "platform/os/rw_lock.hpp"
#include "support/app_fixture.hpp"
#include "support/binary_runner.hpp"
#include "support/isolation.hpp"
#include "support/local_server.hpp"
#include "support/media_http_server.hpp"
#include "support/media_images.hpp"
#include "support/scoped_tmpfs.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"
#include "support/updater_zip_builder.hpp"
#include "updater/archive_extract.hpp"

namespace wavelark {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

void make_fifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }
void link_to(const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

using test::ScopedTmpfs;

// ---- Stored files, read by the real program ----

// The device's fixed folders live under /mnt; the test gives them a private, empty /mnt.
constexpr const char* kSettingsFile = "/mnt/UDISK/system.json";
constexpr const char* kSdLyricsFolder = "/mnt/SDCARD/Apps/wavelark/cache/lyrics";
// The lyrics cache file of the one track in one_track_chart().
constexpr const char* kLyricsFileName = "Nobody_Hostile_Song.lrc";

std::string one_track_chart(size_t padded_to = 0) {
    std::string text = R"({"vietnam":[["1",1,"Hostile Song","Nobody","Album","",null,"vn"]],"global":[],"last_updated":null})";
    if (text.size() < padded_to) text += std::string(padded_to - text.size(), ' ');
    return text;
}

std::string lyrics_of_size(size_t size) {
    std::string text;
    while (text.size() + 16 <= size) text += "[00:01.00]La la\n";
    return text + std::string(size - text.size(), ' ');
}

struct StoredCase {
    const char* label;
    enum class Where { ChartCache, SettingsFile, LyricsCache } where;
    std::function<void(const std::string& path)> make;
    bool loaded = false;  // whether the file's content is taken
};

using Where = StoredCase::Where;
// Made when the case runs, not when the table is built.
auto text_of(std::function<std::string()> content) {
    return [content](const std::string& path) { test::write_text_file(path, content()); };
}
auto fifo_link() {
    return [](const std::string& path) {
        make_fifo(path + ".fifo");
        link_to(path + ".fifo", path);
    };
}
auto zero_link() {
    return [](const std::string& path) { link_to("/dev/zero", path); };
}

const StoredCase kStoredCases[] = {
    {"ChartFifo", Where::ChartCache, make_fifo},
    {"ChartLinkToFifo", Where::ChartCache, fifo_link()},
    {"ChartLinkToDevZero", Where::ChartCache, zero_link()},
    {"ChartAtTheCap", Where::ChartCache, text_of([] { return one_track_chart(kMaxChartCacheBytes); }), true},
    {"ChartOneBytePastTheCap", Where::ChartCache, text_of([] { return one_track_chart(kMaxChartCacheBytes + 1); })},
    {"ChartNestedPastTheLimit", Where::ChartCache,
     text_of([] { return std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'); })},
    {"SettingsFifo", Where::SettingsFile, make_fifo},
    {"SettingsLinkToDevZero", Where::SettingsFile, zero_link()},
    {"SettingsOneBytePastTheCap", Where::SettingsFile,
     text_of([] { return R"({"vol":20})" + std::string(kMaxSystemSettingsBytes + 1 - 10, ' '); })},
    {"LyricsFifo", Where::LyricsCache, make_fifo},
    {"LyricsLinkToDevZero", Where::LyricsCache, zero_link()},
    {"LyricsAtTheCap", Where::LyricsCache, text_of([] { return lyrics_of_size(2u << 20); }), true},
    {"LyricsOneBytePastTheCap", Where::LyricsCache, text_of([] { return lyrics_of_size((2u << 20) + 1); })},
};

class StoredFileKinds : public ::testing::TestWithParam<StoredCase> {};

// A FIFO blocked start-up (or kept the lyrics job, and so the process, alive after the exit line);
// a link to /dev/zero grew the process until it was killed.
TEST_P(StoredFileKinds, TheProgramStartsDrawsAndEndsCleanly) {
    const StoredCase& c = GetParam();
    if (c.where != Where::ChartCache && !test::running_isolated()) {
        GTEST_SKIP() << "the device folders need the test's private mount namespace";
    }
    TempDir dir;
    std::optional<ScopedTmpfs> device_folders;
    if (test::running_isolated()) {
        device_folders.emplace("/mnt", "size=16m");
        ASSERT_TRUE(device_folders->mounted());
    }
    ASSERT_TRUE(create_directories(dir / "cache"));
    std::string args = "--screenshot shot.png";
    std::string path = dir / "cache/trending_cache.json";
    if (c.where == Where::SettingsFile) {
        ASSERT_TRUE(create_directories("/mnt/UDISK"));
        path = kSettingsFile;
    } else if (c.where == Where::LyricsCache) {
        test::write_text_file(dir / "cache/trending_cache.json", one_track_chart());
        ASSERT_TRUE(create_directories(kSdLyricsFolder));
        path = std::string(kSdLyricsFolder) + "/" + kLyricsFileName;
        args += " --lyrics";
    }
    c.make(path);

    const std::string dead = "http://127.0.0.1:1";
    const std::string env = "SDL_VIDEODRIVER=dummy HTTPS_PROXY=" + dead + " HTTP_PROXY=" + dead + " ALL_PROXY=" + dead +
                            " https_proxy=" + dead + " http_proxy=" + dead + " NO_PROXY= no_proxy=";
    auto run = test::run_binary(dir.path(), env, args, "", "< /dev/null", 25s);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("closed cleanly"), std::string::npos) << run.err;
    EXPECT_TRUE(path_exists(dir / "shot.png"));
    if (c.where == Where::ChartCache) {
        EXPECT_EQ(run.err.find("[Trending] Loaded cached playlist: 1 VN, 0 Global tracks") != std::string::npos, c.loaded)
            << run.err;
    }
    if (c.where == Where::LyricsCache) {
        EXPECT_EQ(run.err.find(std::string("[Lyrics] Loaded from disk cache: ") + kLyricsFileName) != std::string::npos,
                  c.loaded)
            << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoredFileKinds, ::testing::ValuesIn(kStoredCases),
                         [](const auto& tested) { return std::string(tested.param.label); });

// Temporary files of a run killed in mid-write are gone after the next run; other files stay.
TEST(StaleTempFiles, TheNextRunRemovesThemFromTheCacheFolders) {
    if (!test::running_isolated()) GTEST_SKIP() << "the SD-card folder needs the test's private mount namespace";
    TempDir dir;
    ScopedTmpfs device_folders("/mnt", "size=16m");
    ASSERT_TRUE(device_folders.mounted());
    const std::vector<std::string> folders = {dir / "cache", dir / "cache/lyrics", kSdLyricsFolder};
    for (const auto& folder : folders) {
        ASSERT_TRUE(create_directories(folder));
        test::write_text_file(folder + "/.wl-tmp-a1b2c3", std::string(4096, 'x'));
        test::write_text_file(folder + "/keep.lrc", "[00:01.00]x");
    }
    auto run = test::run_binary(dir.path(), "SDL_VIDEODRIVER=dummy", "--screenshot shot.png", "", "< /dev/null", 25s);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const auto& folder : folders) {
        EXPECT_FALSE(path_exists(folder + "/.wl-tmp-a1b2c3")) << folder;
        EXPECT_TRUE(path_exists(folder + "/keep.lrc")) << folder;
    }
}

// Cover cache files are read on the main task in every frame: a FIFO or a device there must be
// passed over at once, and the cover downloaded instead.
TEST(CoverCacheKinds, OnlyAnExactRegularFileIsUsed) {
    struct Case {
        const char* label;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"fifo", make_fifo},
        {"link to /dev/zero", zero_link()},
        {"one byte past the size", text_of([] { return std::string(kCoverBytes + 1, 'x'); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        auto settings = std::make_shared<Settings>();
        settings->cover_cache_dir = dir / "covers";
        ASSERT_TRUE(create_directories(settings->cover_cache_dir));
        const std::string url = "http://127.0.0.1:1/cover.jpg";
        c.make(cover_cache_path(url, settings->cover_cache_dir));
        AppState state;
        Track track;
        track.cover_url = url;
        state.list.push_back(track);
        CoverShared shared{std::make_shared<RwLock<CoverMap>>(), std::make_shared<PendingCovers>(), nullptr,
                           system_monotonic_clock()};
        auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
        size_t spawned = 0;
        request_visible_covers(state.list, state.page, 6, shared, app_sink<CoverLoaded>(tx),
                               JobEnv{settings, nullptr, system_monotonic_clock(), process_tool_runner()},
                               [&spawned](std::function<void()>) { ++spawned; });
        EXPECT_TRUE(shared.covers->read()->images.empty());
        EXPECT_EQ(spawned, 1u);
    }
}

// ---- Answers ----

std::string nested_past_the_limit() { return std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'); }

TEST(NestedAnswers, AFeedNestedPastTheLimitIsAMalformedAnswer) {
    test::MediaHttpServer server([](const httplib::Request&, httplib::Response& res) {
        res.set_content(nested_past_the_limit(), "application/json");
    });
    TempDir dir;
    auto settings = test::offline_settings(dir.path());
    settings->itunes_rss_base = server.base_url();
    settings->chart_cache_file = dir / "cache/trending_cache.json";
    auto store = std::make_shared<RwLock<TrendingStore>>();
    auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
    ::testing::internal::CaptureStderr();
    refresh_trending(store, app_sink<ChartLoaded>(tx),
                     JobEnv{settings, std::make_shared<CancelToken>(), system_monotonic_clock(),
                            process_tool_runner()});
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[Trending] VN fetch error (falling back to cache): error decoding response body: JSON nested "
                       "deeper than 128 levels\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(*store->read(), TrendingStore{});
}

TEST(NestedAnswers, InnertubeAnswersNestedPastTheLimitGiveNoVideo) {
    // A valid id inside, one level too deep to be looked at.
    const std::string video = R"({"videoRenderer":{"videoId":"abcdefghijk"}})";
    for (const size_t depth : {kMaxJsonDepth - 1, kMaxJsonDepth}) {
        SCOPED_TRACE(depth);
        test::LocalServer server;
        const std::string body = std::string(depth - 1, '[') + video + std::string(depth - 1, ']');
        server.http().Post(".*", [&body](const httplib::Request& req, httplib::Response& res) {
            // The player request finds nothing; only the search tells whether the id was seen.
            res.set_content(req.path.find("search") != std::string::npos ? body : "{}", "application/json");
        });
        server.start();
        TempDir dir;
        InnerTubeSettings settings = test::offline_sources(dir.path()).innertube;
        settings.base = server.base_url();
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(innertube_lookup(settings, "song", nullptr, *process_tool_runner()).has_value());
        const std::string log = ::testing::internal::GetCapturedStderr();
        // The renderer object is one level below the arrays: at the limit it is still read.
        EXPECT_EQ(log.find("[InnerTube] Found videoId: abcdefghijk") != std::string::npos, depth < kMaxJsonDepth) << log;
    }
}

// A cover decodes from at most 3000x3000 8-bit RGBA; one pixel column more is refused from the
// header, before anything is decoded.
TEST(CoverBounds, ImagesPastTheDecodedBoundAreRefused) {
    struct Case {
        uint32_t width, height;
        bool used;
    };
    for (const Case c : {Case{3000, 3000, true}, Case{3001, 3000, false}, Case{8000, 8000, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string png = test::black_rgba_png(c.width, c.height);
        test::MediaHttpServer server([&png](const httplib::Request&, httplib::Response& res) {
            res.set_content(png, "image/png");
        });
        TempDir dir;
        auto settings = std::make_shared<Settings>();
        settings->cover_cache_dir = dir / "covers";
        JobEnv env{settings, std::make_shared<CancelToken>(), system_monotonic_clock(), process_tool_runner()};
        CoverShared shared{std::make_shared<RwLock<CoverMap>>(), std::make_shared<PendingCovers>(), make_cover_client(env),
                           system_monotonic_clock()};
        auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
        const std::string url = server.base_url() + "/c.png";
        fetch_cover(url, shared, app_sink<CoverLoaded>(tx), settings->cover_cache_dir);
        EXPECT_EQ(shared.covers->read()->images.contains(url), c.used);
        EXPECT_EQ(rx.size(), c.used ? 1u : 0u);
    }
}

// ---- The update archive ----

struct GrowingCase {
    const char* label;
    uint16_t method;
};

class GrowingEntries : public ::testing::TestWithParam<GrowingCase> {};

// The entry records 64 KiB while its data runs on to 1 MiB; its checksum matches the recorded
// part, so only the size tells. It is cut off there and fails the install.
TEST_P(GrowingEntries, AreCutOffAtTheirRecordedSizeAndFail) {
    TempDir dir;
    test::ZipTestEntry entry = test::ZipTestEntry::file("bin/app", std::string(1u << 20, 'a'), 0100755);
    entry.method = GetParam().method;
    entry.recorded_size = 64u << 10;
    test::write_binary_file(dir / "update.zip", test::build_zip({entry, test::ZipTestEntry::file("after", "x")}));
    const std::string install = dir / "install";
    ASSERT_TRUE(create_directories(install));
    auto extracted = extract_update_archive(dir / "update.zip", install);
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.error().message, "Lỗi ghi tệp " + install + "/bin/app: entry is longer than recorded");
    // Nothing of the failed install stays: no file, no temporary file, no folder.
    EXPECT_TRUE(std::filesystem::is_empty(install));
}

INSTANTIATE_TEST_SUITE_P(Methods, GrowingEntries,
                         ::testing::Values(GrowingCase{"Deflated", 8}, GrowingCase{"Stored", 0}),
                         [](const auto& tested) { return std::string(tested.param.label); });

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

test::ZipTestEntry one_byte_file(size_t i) { return test::ZipTestEntry::file("res/" + std::to_string(i), "x"); }

// On a 68 MiB file system with a 64 MiB reserve, 4 MiB may be unpacked, counted as the file system
// counts it: every file takes whole 4 KiB blocks, and each entry 1 KiB more for its name.
TEST(UpdateFreeSpace, ArchivesAreCountedInBlocksAgainstTheReserve) {
    if (!test::running_isolated()) GTEST_SKIP() << "needs a file system of a known size in the private namespace";
    TempDir dir;
    const std::string install = dir / "install";
    ScopedTmpfs card(install, "size=68m");
    ASSERT_TRUE(card.mounted());
    constexpr uint64_t kFree = 68ull << 20;
    constexpr uint64_t kRoom = 4ull << 20;
    constexpr uint64_t kBlock = 4096;
    // The largest single file that fits: its blocks and its allowance fill the room exactly.
    constexpr uint64_t kLargest = kRoom - kBlock;
    std::vector<test::ZipTestEntry> many_bytes;
    for (size_t i = 0; i < 1100; ++i) many_bytes.push_back(one_byte_file(i));
    struct Case {
        const char* label;
        std::vector<test::ZipTestEntry> entries;
        uint64_t planned;  // 0: fits
    };
    const Case cases[] = {
        {"largest file that fits", {test::ZipTestEntry::file("bin/app", std::string(kLargest, 'z'))}, 0},
        {"a byte more", {test::ZipTestEntry::file("bin/app", std::string(kLargest + 1, 'z'))}, kRoom + kEntryAllowanceBytes},
        // 1,100 bytes recorded, 1,100 blocks and allowances taken.
        {"1100 one-byte files", many_bytes, 1100 * (kBlock + kEntryAllowanceBytes)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::write_binary_file(dir / "update.zip", test::build_zip(c.entries));
        auto extracted = extract_update_archive(dir / "update.zip", install);
        if (c.planned != 0) {
            ASSERT_FALSE(extracted);
            EXPECT_EQ(extracted.error().message, format_free_space_error(c.planned, kFree, kInstallFreeReserveBytes));
            EXPECT_TRUE(std::filesystem::is_empty(install));
        } else {
            EXPECT_TRUE(extracted) << extracted.error().message;
            EXPECT_EQ(std::filesystem::file_size(install + "/bin/app"), kLargest);
            std::filesystem::remove_all(install + "/bin");
        }
    }
    EXPECT_EQ(format_free_space_error(1100 * (kBlock + kEntryAllowanceBytes), kFree, kInstallFreeReserveBytes),
              "Không đủ dung lượng trống: cần 6 MB, chỉ còn 68 MB (phải chừa lại 64 MB)");
}

// The check before the first entry passes, but another program fills the card once the first
// file is staged. The next write stops with the reserve still free, and nothing of the install
// stays.
TEST(UpdateFreeSpace, AWriteThatWouldEatTheReserveStopsTheInstall) {
    if (!test::running_isolated()) GTEST_SKIP() << "needs a file system of a known size in the private namespace";
    TempDir dir;
    const std::string card_folder = dir / "card";
    ScopedTmpfs card(card_folder, "size=100m");
    ASSERT_TRUE(card.mounted());
    const std::string install = card_folder + "/install";
    ASSERT_TRUE(create_directories(install));
    test::write_binary_file(dir / "update.zip",
                            test::build_zip({test::ZipTestEntry::file("bin/app", "new program"),
                                             test::ZipTestEntry::file("data/big", test::incompressible_bytes(3u << 20)),
                                             test::ZipTestEntry::file("z", "after")}));
    uintmax_t free_after_filling = 0;
    auto extracted = extract_update_archive(dir / "update.zip", install, kInstallFreeReserveBytes, [&](InstallStep step) {
        if (step != InstallStep::FileStaged || free_after_filling != 0) return;
        // 1.5 MiB is left above the reserve for the 3 MiB file.
        const uintmax_t free = std::filesystem::space(card_folder).available;
        test::write_binary_file(card_folder + "/filler", std::string(free - kInstallFreeReserveBytes - (3u << 19), 'f'));
        free_after_filling = std::filesystem::space(card_folder).available;
    });
    ASSERT_FALSE(extracted);
    EXPECT_TRUE(extracted.error().message.starts_with("Không đủ dung lượng trống: cần "));
    EXPECT_TRUE(extracted.error().message.ends_with(", chỉ còn 64 MB (phải chừa lại 64 MB)")) << extracted.error().message;
    EXPECT_EQ(names_in(install), std::vector<std::string>{});
    // What was staged before is gone too.
    EXPECT_GT(std::filesystem::space(card_folder).available, free_after_filling);
}

}  // namespace
}  // namespace wavelark
