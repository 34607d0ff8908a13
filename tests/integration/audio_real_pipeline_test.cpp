// The device pipeline with the real curl and ffmpeg: a local HTTP server feeds a short WAV file,
// and a fake aplay stores the PCM it is given.
#include <httplib.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>

#include "audio/pipeline_command.hpp"
#include "platform/os/process.hpp"
#include "support/audio_fake_tools.hpp"

namespace wavelark {
namespace {

using test::AudioFakeTools;
using test::read_text_file;

// One second of device PCM is 48000 frames × 2 channels × 2 bytes = 192000 bytes, so the
// three-second tone should yield about 576000 bytes; the tests allow ±0.1 s around each expected
// length.
constexpr size_t kBytesPerSecond = 48000 * 2 * 2;  // 48 kHz, stereo, 16-bit

class AudioRealPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        // Of the device tools, only killall is checked here; curl becomes the real program and
        // aplay a file writer.
        ASSERT_TRUE(tools.resolves_to_fake("killall"));
        tools.remove_tool("curl");
        tools.link_real("curl");
        // The fake aplay copies its stdin into out.pcm, so the file's size is the amount of PCM
        // the pipeline produced.
        tools.write_tool("aplay", "exec cat > '" + pcm_path() + "'\n");

        // Three seconds of a 440 Hz tone at 44.1 kHz, so that the pipeline has to resample.
        song = tools.dir + "/song.wav";
        auto made = run_process({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2", song},
                                 *system_monotonic_clock());
        ASSERT_TRUE(made);
        ASSERT_TRUE(exited_successfully(made->status)) << made->err;
        const std::string body = read_text_file(song);

        // The handler runs on the server thread and answers every path with the same WAV body; it
        // records the requested path under the mutex so the test thread can read it.
        server.Get(".*", [this, body](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            last_path = request.path;
            response.set_content(body, "audio/wav");
        });
        // Binding before the listening thread starts makes the port known to the tests before any
        // request can be made.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
    }

    void TearDown() override {
        // stop must come before join, or listen_after_bind never returns and the join blocks.
        server.stop();
        if (thread.joinable()) thread.join();
    }

    std::string pcm_path() const { return tools.dir + "/out.pcm"; }

    // Removing the old PCM first keeps one run's output from being counted in the next; a process
    // that could not start yields 0.
    size_t play(const std::string& url, uint32_t offset, EqProfile profile) {
        std::filesystem::remove(pcm_path());
        auto ran = run_process({"/bin/sh", "-c", pipeline_command(url, offset, profile, "/usr/bin/ffmpeg")},
                               *system_monotonic_clock());
        EXPECT_TRUE(ran);
        if (!ran) return 0;
        EXPECT_TRUE(exited_successfully(ran->status));
        return read_text_file(pcm_path()).size();
    }

    AudioFakeTools tools;
    std::string song;
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::string last_path;  // guarded by mutex

    std::string path_seen() {
        std::lock_guard lock(mutex);
        return last_path;
    }
};

TEST_F(AudioRealPipeline, EveryProfileTurnsTheStreamIntoDevicePcm) {
    for (auto profile : {EqProfile::BassBoost, EqProfile::Audiophile, EqProfile::VocalClarity}) {
        SCOPED_TRACE(std::string(eq_profile_name(profile)));
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/it's%20a;song.wav";
        const size_t bytes = play(url, 0, profile);
        // A whole number of frames: each stereo 16-bit frame is 4 bytes.
        EXPECT_EQ(bytes % 4, 0u);
        EXPECT_GT(bytes, kBytesPerSecond * 29 / 10);
        EXPECT_LT(bytes, kBytesPerSecond * 31 / 10);
        EXPECT_EQ(path_seen(), "/it's a;song.wav");  // the server decodes %20; the quote came through as sent
    }
}

TEST_F(AudioRealPipeline, OffsetSkipsIntoTheStreamAndFilesPlayWithoutCurl) {
    // An offset of 2 into the 3-second stream leaves about 1 s, so the bounds are 0.9 s and 1.1 s
    // of PCM.
    const size_t from_network = play("http://127.0.0.1:" + std::to_string(port) + "/s.wav", 2, EqProfile::Audiophile);
    EXPECT_GT(from_network, kBytesPerSecond * 9 / 10);
    EXPECT_LT(from_network, kBytesPerSecond * 11 / 10);

    {
        std::lock_guard lock(mutex);
        // Clearing the recorded path lets the file run prove that it made no HTTP request at all.
        last_path.clear();
    }
    const size_t from_file = play(song, 1, EqProfile::VocalClarity);
    // An offset of 1 into the 3-second local file leaves about 2 s: 1.9 s to 2.1 s of PCM.
    EXPECT_GT(from_file, kBytesPerSecond * 19 / 10);
    EXPECT_LT(from_file, kBytesPerSecond * 21 / 10);
    EXPECT_TRUE(path_seen().empty());
}

}  // namespace
}  // namespace wavelark
