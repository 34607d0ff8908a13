/*
 * Tests the cover step `request_visible_covers`. It takes the visible page of the track list, the
 * shared cover state (image map, pending set with decode slots, HTTP client, clock), a sink into
 * the app channel and a spawner. The fixture's spawner stores each job instead of running it, and
 * `run_jobs` later runs the stored jobs on threads, so every test decides when downloads happen. A
 * local HTTP server answers from a path-keyed map that tests can change at any time, and a clock
 * that moves only by hand drives the retry waits. Tests then check the image map, the pending set,
 * the cache files, the messages sent and the server's request log.
 */
#include "engine/cover_art/cover_art.hpp"
#include "main/app_message.hpp"
#include "ui/app_state.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <thread>

#include "engine/cover_art/cover_cache.hpp"
#include "engine/cover_art/cover_scale.hpp"
#include "platform/os/files.hpp"
#include "platform/formats/image_codec.hpp"
#include "support/fake_system.hpp"
#include "support/media_http_server.hpp"
#include "support/media_images.hpp"
#include "support/temp_dir.hpp"

namespace wavelark {
namespace {

using test::MediaHttpServer;
using test::TempDir;

// One canned HTTP answer. The defaults let most `serve` calls give only a body and still get a 200
// PNG answer; paths never served get a 404 HTML page from the handler in `SetUp`.
struct Served {
    int status = 200;
    std::string body;
    std::string content_type = "image/png";
};

// Views the string's bytes without copying them, so the span is valid only while `s` lives and is
// unchanged.
std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Fills `w*h` pixels with the same four bytes and encodes them as an RGBA PNG; a 2x2 image needs
// 16 bytes. Casting `w` to `size_t` keeps `w*h*4` from overflowing 32 bits.
std::string solid_png(uint32_t w, uint32_t h, std::array<uint8_t, 4> rgba) {
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], rgba.data(), 4);
    return test::encode_rgba_png(w, h, pixels);
}

class CoverArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The channel exists before any job is spawned, so every job's sink has a live sender to
        // write into.
        std::tie(app_tx_, app_rx_) = make_channel<AppMessage>(kAppChannelCapacity);
        // The cache sits inside the per-test temp dir, so each test starts with no cached covers.
        settings_->cover_cache_dir = dir_ / "cache/covers";
        // The handler reads `files_` under `files_mutex_` because the server thread answers while
        // the test thread may still call `serve`; the backoff test swaps in a good answer mid-run
        // this way.
        server_ = std::make_unique<MediaHttpServer>([this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(files_mutex_);
            auto it = files_.find(req.path);
            if (it == files_.end()) {
                res.status = 404;
                res.set_content("<html>missing</html>", "text/html");
                return;
            }
            res.status = it->second.status;
            res.set_content(it->second.body, it->second.content_type.c_str());
        });
        // Fresh covers map and pending set per test; the clock is the fake one, so retry waits
        // move only through `advance`.
        shared_.covers = std::make_shared<RwLock<CoverMap>>();
        shared_.pending = std::make_shared<PendingCovers>();
        shared_.client = make_cover_client(env());
        shared_.clock = system_.clock;
    }

    void advance(std::chrono::milliseconds by) { system_.advance(by); }

    // Each call builds a new `JobEnv` around the same settings, cancel token and clock, so one
    // `cancel_->cancel()` reaches every job already started.
    JobEnv env() const { return JobEnv{settings_, cancel_, system_.clock, process_tool_runner()}; }
    std::string url(const std::string& path) const { return server_->base_url() + path; }
    void serve(const std::string& path, Served answer) {
        std::lock_guard lock(files_mutex_);
        files_[path] = std::move(answer);
    }

    // Replaces the whole list. Track ids are the indices, so repeated URLs are still separate
    // tracks; an empty string means a track without a cover.
    void show(std::vector<std::string> cover_urls, size_t page = 0) {
        state_.list.clear();
        for (size_t i = 0; i < cover_urls.size(); ++i) {
            Track t;
            t.id = std::to_string(i);
            t.cover_url = cover_urls[i];
            state_.list.push_back(t);
        }
        state_.page = page;
    }

    // One cover step; the jobs it starts are kept, to be run afterwards (they take the pending lock
    // that the step holds while spawning).
    void step(size_t per_page = 6) {
        request_visible_covers(state_.list, state_.page, per_page, shared_, app_sink<CoverLoaded>(app_tx_), env(),
                               [this](std::function<void()> job) { jobs_.push_back(std::move(job)); });
    }
    // Starts one thread per stored job and joins them all, then empties `jobs_` so the next `step`
    // counts only jobs it started itself.
    void run_jobs() {
        std::vector<std::thread> threads;
        for (auto& job : jobs_) threads.emplace_back(std::move(job));
        for (auto& t : threads) t.join();
        jobs_.clear();
    }

    bool loaded(const std::string& u) {
        return shared_.covers->read()->images.contains(u);
    }
    // `at` throws when the URL is absent, so callers check `loaded` first or rely on an earlier
    // assertion.
    CoverImage image_of(const std::string& u) {
        return shared_.covers->read()->images.at(u);
    }
    // Takes the same mutex the cover step holds while spawning, so it never sees a half-updated
    // set.
    bool pending(const std::string& u) {
        std::lock_guard lock(shared_.pending->mutex);
        return shared_.pending->urls.contains(u);
    }
    // Drains without blocking. `std::get` throws if any other message kind arrived, which turns a
    // stray message into a test failure.
    std::vector<CoverLoaded> sent() {
        std::vector<CoverLoaded> out;
        while (auto m = app_rx_.try_recv()) out.push_back(std::get<CoverLoaded>(std::move(*m)));
        return out;
    }
    // Uses the same path function as the cover code, so tests find or plant exactly the file a job
    // would read or write.
    std::string cache_path(const std::string& u) const { return cover_cache_path(u, settings_->cover_cache_dir); }

    TempDir dir_;
    std::shared_ptr<Settings> settings_ = std::make_shared<Settings>();
    std::shared_ptr<CancelToken> cancel_ = std::make_shared<CancelToken>();
    AppSender app_tx_;
    AppReceiver app_rx_;
    std::mutex files_mutex_;
    std::map<std::string, Served> files_;
    std::unique_ptr<MediaHttpServer> server_;
    CoverShared shared_;
    AppState state_;
    std::vector<std::function<void()>> jobs_;
    test::FakeSystem system_;  // its clock only, stepped by hand
};

TEST_F(CoverArtTest, DownloadsDecodesCachesAndPublishesAPng) {
    const std::string png = solid_png(100, 60, {10, 20, 30, 200});
    serve("/a.png", {200, png});
    const std::string u = url("/a.png");
    show({u});

    // The first step marks the URL pending before its job has run; the second step sees that mark
    // and adds no job.
    step();
    ASSERT_EQ(jobs_.size(), 1u);
    EXPECT_TRUE(pending(u));
    step();  // already pending: no second job
    EXPECT_EQ(jobs_.size(), 1u);
    run_jobs();

    EXPECT_FALSE(pending(u));
    ASSERT_TRUE(loaded(u));
    const CoverImage image = image_of(u);
    // A solid 100x60 source must stay solid after scaling: every pixel keeps red 10 and alpha 200,
    // with nothing blended in.
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        ASSERT_EQ(image.rgba[i], 10);
        ASSERT_EQ(image.rgba[i + 3], 200);
    }
    // The 64 MiB read limit is far above the one size the cache may hold.
    auto file = read_file(cache_path(u), 64u << 20);
    ASSERT_TRUE(file);
    // 240 * 240 * 4 = 230400: the cache file is the scaled RGBA pixels with no header.
    ASSERT_EQ(file->size(), 230400u);
    EXPECT_EQ(std::memcmp(file->data(), image.rgba.data(), 230400), 0);
    auto messages = sent();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].url, u);
    EXPECT_EQ(messages[0].image.rgba, image.rgba);

    auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].user_agent, "Mozilla/5.0 (Linux; Android 10; Mobile) AppleWebKit/537.36");

    // A loaded URL is skipped entirely: no job and no request.
    step();  // loaded: nothing more happens
    EXPECT_TRUE(jobs_.empty());
}

TEST_F(CoverArtTest, JpegAndPngFormatsGoThroughTheSameScaling) {
    const std::string jpeg640 = test::encode_jpeg(640, 640, test::coordinate_rgb(640, 640));
    std::vector<uint8_t> grey(240 * 240);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7);
    const std::string grey_png = test::encode_png(240, 240, PNG_COLOR_TYPE_GRAY, 8, grey);
    // 16-bit RGB: 65535, 32896, 0 in every pixel.
    std::vector<uint8_t> deep;
    // Each 16-bit RGB pixel takes six bytes; the first output pixel below must come out as 255,
    // 128, 0 with full alpha.
    for (int i = 0; i < 4 * 4; ++i) deep.insert(deep.end(), {0xff, 0xff, 0x80, 0x80, 0x00, 0x00});
    const std::string png16 = test::encode_png(4, 4, PNG_COLOR_TYPE_RGB, 16, deep);
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 0, 255}};
    // Two palette entries, red and blue, and a transparency list naming only entry 0. So pixel 0
    // becomes red with alpha 128, and pixel 1 becomes opaque blue.
    const std::string palette_png = test::encode_png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, palette, {128});
    const std::string grey_jpeg = test::encode_jpeg(33, 17, std::vector<uint8_t>(33 * 17, 99), true);

    serve("/640.jpg", {200, jpeg640, "image/jpeg"});
    serve("/grey.png", {200, grey_png});
    serve("/deep.png", {200, png16});
    serve("/palette.png", {200, palette_png});
    serve("/grey.jpg", {200, grey_jpeg, "image/jpeg"});
    show({url("/640.jpg"), url("/grey.png"), url("/deep.png"), url("/palette.png"), url("/grey.jpg")});
    step();
    ASSERT_EQ(jobs_.size(), 5u);
    run_jobs();

    // The JPEG: exactly what decoding and scaling give, and each output pixel near its source pixel.
    const CoverImage jpeg_cover = image_of(url("/640.jpg"));
    // Exact equality with native decode followed by `scale_cover`, so a job may do nothing else to
    // the pixels.
    EXPECT_EQ(jpeg_cover.rgba, scale_cover(*decode_image_native(bytes_of(jpeg640))).rgba);
    // A tolerance of 3 allows for JPEG loss around the expected source values.
    auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    EXPECT_TRUE(near(jpeg_cover.rgba[0], 1));                             // column 0 from source column 1
    EXPECT_TRUE(near(jpeg_cover.rgba[239 * 4], 638 & 0xff));              // column 239 from source column 638
    EXPECT_TRUE(near(jpeg_cover.rgba[(239 * 240) * 4 + 1], 638 & 0xff));  // row 239 from source row 638

    const CoverImage grey_cover = image_of(url("/grey.png"));
    for (size_t i = 0; i < grey.size(); ++i) {
        ASSERT_EQ(grey_cover.rgba[i * 4], grey[i]);
        ASSERT_EQ(grey_cover.rgba[i * 4 + 1], grey[i]);
        ASSERT_EQ(grey_cover.rgba[i * 4 + 2], grey[i]);
        ASSERT_EQ(grey_cover.rgba[i * 4 + 3], 255);
    }
    const CoverImage deep_cover = image_of(url("/deep.png"));
    EXPECT_EQ(std::vector<uint8_t>(deep_cover.rgba.begin(), deep_cover.rgba.begin() + 4),
              (std::vector<uint8_t>{255, 128, 0, 255}));
    const CoverImage palette_cover = image_of(url("/palette.png"));
    EXPECT_EQ(std::vector<uint8_t>(palette_cover.rgba.begin(), palette_cover.rgba.begin() + 4),
              (std::vector<uint8_t>{255, 0, 0, 128}));
    EXPECT_EQ(std::vector<uint8_t>(palette_cover.rgba.end() - 4, palette_cover.rgba.end()),
              (std::vector<uint8_t>{0, 0, 255, 255}));
    const CoverImage grey_jpeg_cover = image_of(url("/grey.jpg"));
    // Byte 4000 is pixel 1000, on row 4 at column 40 of the 240-wide cover; its red and green must
    // match and its alpha must be 255.
    EXPECT_TRUE(near(grey_jpeg_cover.rgba[4000], 99));
    EXPECT_EQ(grey_jpeg_cover.rgba[4000], grey_jpeg_cover.rgba[4001]);
    EXPECT_EQ(grey_jpeg_cover.rgba[4003], 255);
    EXPECT_EQ(sent().size(), 5u);
}

// A cache file of exactly 230400 bytes is taken as raw pixels without being decoded, so bytes that
// form no picture are still shown.
TEST_F(CoverArtTest, ExactSizedCacheFileIsUsedWithoutANetworkRequest) {
    const std::string u = url("/never-served.png");
    ASSERT_TRUE(create_directories(settings_->cover_cache_dir));
    std::string bytes(230400, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);  // not a picture at all
    ASSERT_TRUE(write_file(cache_path(u), bytes));
    show({u});
    step();
    EXPECT_TRUE(jobs_.empty());
    ASSERT_TRUE(loaded(u));
    EXPECT_EQ(std::memcmp(image_of(u).rgba.data(), bytes.data(), bytes.size()), 0);
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_TRUE(sent().empty());  // a disk hit goes straight into the map
}

TEST_F(CoverArtTest, WrongSizedCacheFilesAreIgnoredAndRewritten) {
    ASSERT_TRUE(create_directories(settings_->cover_cache_dir));
    // One byte short, one byte over, and empty: each must be treated as a miss, downloaded again,
    // and replaced by a file of exactly 230400 bytes.
    for (size_t size : {size_t(230399), size_t(230401), size_t(0)}) {
        SCOPED_TRACE(size);
        const std::string path_name = "/c" + std::to_string(size) + ".png";
        serve(path_name, {200, solid_png(2, 2, {1, 2, 3, 4})});
        const std::string u = url(path_name);
        ASSERT_TRUE(write_file(cache_path(u), std::string(size, 'x')));
        show({u});
        step();
        ASSERT_EQ(jobs_.size(), 1u);
        EXPECT_FALSE(loaded(u));
        run_jobs();
        ASSERT_TRUE(loaded(u));
        EXPECT_EQ(read_file(cache_path(u), 64u << 20)->size(), 230400u);
    }
}

TEST_F(CoverArtTest, EmptyUrlsSharedUrlsAndPageWindow) {
    serve("/s.png", {200, solid_png(1, 1, {9, 9, 9, 9})});
    const std::string shared_url = url("/s.png");
    // Page 0 of 6: entries 0..5. Entry 6 is on the next page.
    show({"", shared_url, shared_url, "", "", "", url("/next-page.png")});
    step(6);
    EXPECT_EQ(jobs_.size(), 1u);
    run_jobs();
    EXPECT_TRUE(loaded(shared_url));
    EXPECT_FALSE(loaded(url("/next-page.png")));
    // No cache file may exist under the empty URL's name.
    EXPECT_FALSE(std::filesystem::exists(cache_path("")));

    state_.page = 1;  // entries 6..11, of which only entry 6 exists
    step(6);
    EXPECT_EQ(jobs_.size(), 1u);
    // Jobs dropped without running leave their URL in the pending set, so it is emptied here by
    // hand to match the state a finished run would leave.
    jobs_.clear();
    {
        std::lock_guard lock(shared_.pending->mutex);
        shared_.pending->urls.clear();
    }
    state_.page = 2;  // past the end: nothing at all
    step(6);
    EXPECT_TRUE(jobs_.empty());
    show({});
    step(6);
    EXPECT_TRUE(jobs_.empty());
}

TEST_F(CoverArtTest, BadAnswersLeaveTheCoverAbsentAndWaitingForItsNextTry) {
    std::string corrupt_png = solid_png(8, 8, {1, 1, 1, 1});
    // Bytes from offset 40 onward are overwritten, which keeps the file's start and ruins the
    // rest.
    for (size_t i = 40; i < corrupt_png.size(); ++i) corrupt_png[i] = static_cast<char>(i * 13);
    const std::string truncated_png = solid_png(64, 64, {5, 5, 5, 5}).substr(0, 60);
    std::string corrupt_jpeg = "\xff\xd8\xff";
    corrupt_jpeg += std::string(300, '\x42');
    // Cut short, or a warning and then a fatal error: the decoder would fill these in grey or black.
    const std::vector<uint8_t> picture = test::coordinate_rgb(160, 120);
    const std::string cut_baseline = test::cut_at(test::encode_jpeg_as(160, 120, picture, false, TJSAMP_420, 85, 0), 45);
    const std::string cut_progressive =
        test::cut_at(test::encode_jpeg_as(160, 120, picture, false, TJSAMP_444, 85, TJFLAG_PROGRESSIVE), 55);
    const std::string warning_then_fatal =
        test::jpeg_warning_then_fatal(test::encode_jpeg(24, 16, test::coordinate_rgb(24, 16)));
    // A valid PNG header that claims 30000 x 30000 pixels: far beyond the 512 MiB limit.
    std::string huge_png = solid_png(1, 1, {0, 0, 0, 255});
    {
        const unsigned char dims[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
        std::memcpy(huge_png.data() + 16, dims, 8);
        test::fix_png_header_crc(huge_png);
        // The test relies on the native decoder refusing this header with exactly this message.
        ASSERT_EQ(decode_image_native(bytes_of(huge_png)).error().message, "image too large");
    }
    const std::map<std::string, Served> cases = {
        {"/html404", {404, "<html><body>Not Found</body></html>", "text/html"}},
        {"/empty500", {500, "", "text/plain"}},
        {"/gif", {200, "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,\x00", "image/gif"}},
        {"/webp", {200, std::string("RIFF\x24\x00\x00\x00WEBPVP8 ", 16) + std::string(30, '\0'), "image/webp"}},
        {"/bmp", {200, "BM" + std::string(60, '\0'), "image/bmp"}},
        {"/json", {200, "{\"error\": \"no image\"}", "application/json"}},
        {"/corrupt.png", {200, corrupt_png}},
        {"/truncated.png", {200, truncated_png}},
        {"/corrupt.jpg", {200, corrupt_jpeg, "image/jpeg"}},
        {"/cut.jpg", {200, cut_baseline, "image/jpeg"}},
        {"/cut-progressive.jpg", {200, cut_progressive, "image/jpeg"}},
        {"/warning-then-fatal.jpg", {200, warning_then_fatal, "image/jpeg"}},
        {"/huge.png", {200, huge_png}},
    };
    std::vector<std::string> urls;
    for (const auto& [path, answer] : cases) {
        serve(path, answer);
        urls.push_back(url(path));
    }
    // A refused connection and an unparseable URL fail before any answer arrives, and they too
    // must count as failures with a wait.
    urls.push_back("http://127.0.0.1:1/refused.png");
    urls.push_back("not a url at all");
    // The URLs go through in groups of six, matching the default `per_page`, so every track of a
    // group is on page 0 and gets its own job. The 15 URLs make groups of 6, 6 and 3.
    for (size_t first = 0; first < urls.size(); first += 6) {
        SCOPED_TRACE(first);
        show(std::vector<std::string>(urls.begin() + static_cast<long>(first),
                                      urls.begin() + static_cast<long>(std::min(first + 6, urls.size()))));
        step();
        const size_t started = jobs_.size();
        EXPECT_EQ(started, state_.list.size());
        run_jobs();
        for (const auto& t : state_.list) {
            EXPECT_FALSE(loaded(t.cover_url)) << t.cover_url;
            EXPECT_FALSE(pending(t.cover_url)) << t.cover_url;
            EXPECT_FALSE(std::filesystem::exists(cache_path(t.cover_url))) << t.cover_url;
        }
        // Failed covers are not asked for again until their wait has run out.
        step();
        EXPECT_TRUE(jobs_.empty());
        advance(std::chrono::seconds(2));
        step();
        // After the first wait of 2 s, every failed cover in the group is tried again.
        EXPECT_EQ(jobs_.size(), started);
        run_jobs();
    }
    EXPECT_TRUE(sent().empty());
}

TEST_F(CoverArtTest, FailedCoverWaitsTwiceAsLongAfterEachFailureUpToFiveMinutes) {
    const std::string u = url("/missing.jpg");
    show({u});
    // Each failure doubles the wait, starting at 2 s, until the wait reaches its 300 s ceiling.
    const int waits_in_seconds[] = {2, 4, 8, 16, 32, 64, 128, 256, 300, 300};
    size_t tries = 0;
    for (int wait : waits_in_seconds) {
        SCOPED_TRACE(wait);
        step();
        ASSERT_EQ(jobs_.size(), 1u);
        run_jobs();
        ++tries;
        // Every frame of the wait: no request, no job.
        for (auto at : {std::chrono::milliseconds(0), std::chrono::milliseconds(16),
                        std::chrono::milliseconds(wait * 1000 - 16 - 1)}) {
            advance(at);
            step();
            ASSERT_TRUE(jobs_.empty());
        }
        advance(std::chrono::milliseconds(1));
        // Each try makes exactly one request, so the server's log grows by one per loop.
        EXPECT_EQ(server_->requests().size(), tries);
    }
    // The server mends: the next try loads the cover, and nothing is requested after that.
    serve("/missing.jpg", {200, solid_png(2, 2, {6, 6, 6, 255})});
    step();
    ASSERT_EQ(jobs_.size(), 1u);
    run_jobs();
    EXPECT_TRUE(loaded(u));
    EXPECT_EQ(sent().size(), 1u);
    // Ten minutes later a loaded cover is still never fetched again.
    advance(std::chrono::minutes(10));
    step();
    EXPECT_TRUE(jobs_.empty());
    EXPECT_EQ(server_->requests().size(), tries + 1);
}

TEST_F(CoverArtTest, DiskProbeOfAFailedCoverWaitsToo) {
    const std::string u = url("/gone.png");
    show({u});
    step();
    run_jobs();
    // A cache file that turns up during the wait is read only when the wait is over.
    ASSERT_TRUE(create_directories(settings_->cover_cache_dir));
    ASSERT_TRUE(write_file(cache_path(u), std::string(230400, '\x11')));
    // At 1999 ms the file already exists but must not be read yet.
    advance(std::chrono::milliseconds(1999));
    step();
    EXPECT_FALSE(loaded(u));
    EXPECT_TRUE(jobs_.empty());
    advance(std::chrono::milliseconds(1));
    step();
    // When the wait is over, the disk probe loads the file inside the step itself, so no job
    // starts and no second request is made.
    EXPECT_TRUE(jobs_.empty());
    ASSERT_TRUE(loaded(u));
    EXPECT_EQ(image_of(u).rgba[0], 0x11);
    EXPECT_EQ(server_->requests().size(), 1u);
}

// At exit the runtime cancels the jobs: the cover step hands each job the token, and a job whose
// large cover comes to its decode after that gives up at once, well before the whole job would
// have ended, and keeps and sends nothing.
TEST_F(CoverArtTest, CancelledJobStopsDecodingAndKeepsNothing) {
    // A large progressive JPEG makes the decode take a measurable time; the first full run sets
    // the baseline.
    const std::string jpeg = test::large_progressive_jpeg();
    serve("/whole.jpg", {200, jpeg, "image/jpeg"});
    serve("/cancelled.jpg", {200, jpeg, "image/jpeg"});
    show({url("/whole.jpg")});
    step();
    const auto whole_started = std::chrono::steady_clock::now();
    run_jobs();
    const auto whole = std::chrono::steady_clock::now() - whole_started;
    ASSERT_TRUE(loaded(url("/whole.jpg")));
    ASSERT_EQ(sent().size(), 1u);

    // With both decode slots held here, the job downloads its cover and then waits for a slot.
    auto& slots = shared_.pending->decode_slots;
    // Both decode slots are taken here, so the job can download but must block before decoding.
    slots.acquire();
    slots.acquire();
    show({url("/cancelled.jpg")});
    step();
    ASSERT_EQ(jobs_.size(), 1u);
    std::chrono::steady_clock::time_point returned;
    std::thread job([&] {
        jobs_[0]();
        returned = std::chrono::steady_clock::now();
    });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Up to 30 s for the second request to appear, which shows that the blocked job has begun its
    // download.
    while (server_->requests().size() < 2 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the rest of the download
    cancel_->cancel();
    const auto released = std::chrono::steady_clock::now();
    // The token is cancelled before the slots are released, so the job reaches its decode already
    // cancelled.
    slots.release(2);
    job.join();
    jobs_.clear();
    // After the slots are freed, the job must return in under half the time a whole job took.
    EXPECT_LT(returned - released, whole / 2);
    EXPECT_FALSE(loaded(url("/cancelled.jpg")));
    EXPECT_FALSE(pending(url("/cancelled.jpg")));
    EXPECT_FALSE(std::filesystem::exists(cache_path(url("/cancelled.jpg"))));
    EXPECT_TRUE(sent().empty());
}

// The body is decoded even though the status is 404, so an image sent with an error status is
// still shown.
TEST_F(CoverArtTest, ImageBodyOfAnErrorStatusIsUsed) {
    serve("/404.png", {404, solid_png(3, 3, {7, 8, 9, 255})});
    show({url("/404.png")});
    step();
    run_jobs();
    ASSERT_TRUE(loaded(url("/404.png")));
    EXPECT_EQ(image_of(url("/404.png")).rgba[0], 7);
}

TEST_F(CoverArtTest, CacheFolderThatCannotBeCreatedStillShowsTheCover) {
    // A regular file where the folder's parent should be.
    ASSERT_TRUE(write_file(dir_ / "blocked", "x"));
    // The cache folder's parent is a regular file, so creating the folder fails.
    settings_->cover_cache_dir = dir_ / "blocked/covers";
    serve("/b.png", {200, solid_png(2, 2, {4, 4, 4, 255})});
    show({url("/b.png")});
    step();
    run_jobs();
    // A failed cache write does not block the result: the cover is still stored, sent and taken
    // out of the pending set.
    EXPECT_TRUE(loaded(url("/b.png")));
    EXPECT_FALSE(pending(url("/b.png")));
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(CoverArtTest, GoneReceiverStillLeavesThePendingSet) {
    serve("/g.png", {200, solid_png(2, 2, {4, 4, 4, 255})});
    show({url("/g.png")});
    step();
    // The receiver is closed before the job runs, so its send fails. The job must still store the
    // cover and clear its pending mark.
    app_rx_.close();
    run_jobs();
    EXPECT_TRUE(loaded(url("/g.png")));
    EXPECT_FALSE(pending(url("/g.png")));
}

}  // namespace
}  // namespace wavelark
