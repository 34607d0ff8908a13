#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/os/channel.hpp"
#include "platform/os/files.hpp"
#include "platform/formats/image_codec.hpp"
#include "platform/os/runtime.hpp"
#include "platform/formats/text.hpp"
#include "platform/formats/utc_time.hpp"
#include "support/rgba_decode.hpp"

namespace wavelark {
namespace {

TEST(Rfc3339, ParseTable) {
    struct Case {
        const char* text;
        std::optional<UtcTime> expected;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", UtcTime{0, 0}},
        {"2025-12-06T05:46:40.12Z", UtcTime{1765000000, 120000000}},
        {"2025-12-06t05:46:40z", UtcTime{1765000000, 0}},
        {"2025-12-06 12:46:40+07:00", UtcTime{1765000000, 0}},
        {"2025-12-06T04:16:40-01:30", UtcTime{1765000000, 0}},
        {"2024-02-29T00:00:00Z", UtcTime{1709164800, 0}},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2025-12-06T05:46:40", std::nullopt},
        {"2025-12-06T05:46:40.Z", std::nullopt},
        {"2025-12-06T24:00:00Z", std::nullopt},
        {"2025-12-06T05:46:40+0700", std::nullopt},
        {"2025-12-06T05:46:40Z ", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.expected) << c.text;
    const UtcTime round{1765000000, 123456789};
    EXPECT_EQ(parse_rfc3339(format_rfc3339(round)), round);
}

TEST(Text, LowerCaseAndTrim) {
    EXPECT_EQ(to_lower_unicode("BRICK"), "brick");
    EXPECT_EQ(to_lower_unicode("ĐÀ LẠT"), "đà lạt");
    EXPECT_EQ(to_lower_unicode("İ"), "i\xCC\x87");
    EXPECT_EQ(trim_unicode("\u3000 x y\u00a0\n"), "x y");
    EXPECT_EQ(trim_unicode("   "), "");
    EXPECT_FALSE(is_valid_utf8("\xc3"));
    EXPECT_TRUE(is_valid_utf8("Sơn Tùng"));
}

TEST(ImageCodec, PngRoundTripKeepsEveryByte) {
    RgbaImage image;
    image.width = 3;
    image.height = 2;
    image.pixels = {0x11, 0x22, 0x33, 0xff, 0xff, 0xff, 0xff, 0x80, 0, 0, 0, 0,
                    1,    2,    3,    4,    250,  251,  252,  253,  9, 8, 7, 6};
    const std::string path = std::filesystem::temp_directory_path() / ("wavelark-png-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(write_png(path, image));
    auto bytes = read_file(path, 64u << 20);
    std::filesystem::remove(path);
    ASSERT_TRUE(bytes);
    auto back = test::decode_rgba({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 3u);
    EXPECT_EQ(back->height, 2u);
    EXPECT_EQ(back->pixels, image.pixels);
    EXPECT_FALSE(test::decode_rgba({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size() / 2}));
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_FALSE(test::decode_rgba(gif));
}

TEST(Files, AtomicWriteReplacesAndFitsLongNames) {
    const std::string folder = std::filesystem::temp_directory_path() / ("wavelark-files-" + std::to_string(::getpid()));
    ASSERT_TRUE(create_directories(folder));
    const std::string path = folder + "/" + std::string(250, 'x') + ".lrc";  // 254 bytes: at the limit
    ASSERT_TRUE(write_file_atomic(path, "first"));
    ASSERT_TRUE(write_file_atomic(path, "second"));
    EXPECT_EQ(read_file(path, 64u << 20).value_or(""), "second");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left behind
    EXPECT_FALSE(write_file_atomic(folder + "/missing/x", "y"));
    std::filesystem::remove_all(folder);
}

TEST(Channel, BoundedSenderWaitsUntilThereIsRoom) {
    auto [tx, rx] = make_channel<int>(2);
    ASSERT_TRUE(tx.send(1));
    ASSERT_TRUE(tx.send(2));
    EXPECT_FALSE(tx.try_send(3));
    std::atomic<bool> sent{false};
    std::thread sender([&, tx = tx] {
        tx.send(3);
        sent = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(sent);
    EXPECT_EQ(rx.try_recv(), 1);
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(rx.try_recv(), 2);
    EXPECT_EQ(rx.try_recv(), 3);
    EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST(Channel, SendsFailOnceTheReceiverIsGone) {
    auto [tx, rx] = make_channel<int>(1);
    ASSERT_TRUE(tx.send(1));
    std::thread blocked([tx = tx] { EXPECT_FALSE(tx.send(2)); });  // waits on the full channel
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rx.close();
    blocked.join();
    EXPECT_FALSE(tx.send(3));
}

// A barrier whose waiters all go on once `count` of them wait at once, or once the test opens it
// after giving up, so that no job is left waiting when the runtime joins its threads.
class JobBarrier {
public:
    explicit JobBarrier(int count) : count_(count) {}

    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return arrived_ >= count_ || opened_; });
    }
    // The limit only keeps a broken runtime from hanging the test; nothing here is timed.
    bool all_arrived(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return arrived_ >= count_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        opened_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const int count_;
    int arrived_ = 0;
    bool opened_ = false;
};

TEST(Runtime, SlowJobsRunSideBySide) {
    // Each job waits until all eight wait at once: a runtime that held one back behind another
    // would never get there, however long the jobs took.
    constexpr int kJobs = 8;
    JobBarrier barrier(kJobs);
    std::atomic<int> done{0};
    {
        Runtime runtime(16);
        for (int i = 0; i < kJobs; ++i) {
            runtime.spawn([&] {
                barrier.arrive_and_wait();
                ++done;
            });
        }
        EXPECT_TRUE(barrier.all_arrived(std::chrono::seconds(60)));
        barrier.open();
    }  // the runtime's end joins every job that started and drops the rest
    EXPECT_EQ(done, kJobs);
}

TEST(Runtime, JobsSpawnedTogetherNeverQueueBehindEachOther) {
    Runtime runtime(8);
    std::atomic<bool> warmed{false};
    runtime.spawn([&] { warmed = true; });
    while (!warmed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // that thread is idle again now

    // The first job waits for the second: on a single thread it could never see it.
    std::atomic<bool> second_done{false};
    std::atomic<bool> first_saw_second{false};
    std::atomic<bool> first_done{false};
    runtime.spawn([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!second_done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        first_saw_second = second_done.load();
        first_done = true;
    });
    runtime.spawn([&] { second_done = true; });
    while (!first_done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(first_saw_second);
}

TEST(Runtime, AThrowingJobEndsAlone) {
    Runtime runtime(1);
    JobBarrier next_ran(1);
    runtime.spawn([] { throw std::runtime_error("bad answer"); });
    runtime.spawn([&] { next_ran.arrive_and_wait(); });
    EXPECT_TRUE(next_ran.all_arrived(std::chrono::seconds(60)));
}

TEST(Runtime, ShutdownCancelsAndDropsQueuedJobs) {
    Runtime runtime(1);
    std::atomic<bool> saw_cancel{false};
    std::atomic<bool> second_ran{false};
    auto token = runtime.cancel_token();
    JobBarrier first_started(1);
    runtime.spawn([&] {
        first_started.arrive_and_wait();
        while (!token->cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        saw_cancel = true;
    });
    runtime.spawn([&] { second_ran = true; });  // queued behind the first on the only thread
    ASSERT_TRUE(first_started.all_arrived(std::chrono::seconds(60)));
    runtime.shutdown();  // returns only once the running job has ended
    EXPECT_TRUE(saw_cancel);
    EXPECT_FALSE(second_ran);
    runtime.spawn([&] { second_ran = true; });  // after shutdown: dropped
    EXPECT_FALSE(second_ran);
}

// Stands for a library's per-thread state: destroyed as a pool thread ends, after its last job.
std::atomic<int> probes_destroyed{0};
struct ThreadExitProbe {
    bool armed = false;
    ~ThreadExitProbe() {
        if (!armed) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        probes_destroyed.fetch_add(1);
    }
};

TEST(Runtime, ShutdownReturnsOnceEveryPoolThreadHasEnded) {
    std::atomic<int> threads{0};
    std::atomic<int> jobs{0};
    Runtime runtime(4);
    for (int i = 0; i < 4; ++i) {
        runtime.spawn([&] {
            thread_local ThreadExitProbe probe;
            if (!probe.armed) {
                probe.armed = true;
                threads.fetch_add(1);
            }
            jobs.fetch_add(1);
        });
    }
    while (jobs.load() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runtime.shutdown();
    // Nothing of any pool thread is still being torn down once shutdown has returned.
    EXPECT_GE(threads.load(), 1);
    EXPECT_EQ(probes_destroyed.load(), threads.load());
}

}  // namespace
}  // namespace wavelark
