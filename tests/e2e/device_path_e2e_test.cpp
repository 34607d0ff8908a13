// The real binary where /dev/fb0 and the handheld's volume tool both exist (in a mount namespace
// of its own), its window forced: it takes the device path, with the device's commands exactly as
// they were before the volume tool counted. Every tool is a stand-in on PATH that logs its
// arguments; the pipeline's shell and ffmpeg are the real ones.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/pipeline_command.hpp"
#include "support/audio_fake_tools.hpp"
#include "support/device_commands.hpp"
#include "support/device_files_namespace.hpp"
#include "support/input_process.hpp"
#include "support/isolation.hpp"
#include "support/reliability_fault_server.hpp"
#include "support/test_paths.hpp"
#include "support/text_files.hpp"

namespace wavelark {
namespace {

using test::append;
using test::Call;
using test::eventually;
using test::read_text_file;

constexpr auto kRunLimit = std::chrono::seconds(60);
// The start runs some sixty tools one after another: minutes on a machine busy with builds.
constexpr auto kStepLimit = std::chrono::milliseconds(90000);
const std::string kMuteSwitch = "/sys/class/speaker/mute";

std::vector<Call> stop_commands() {
    std::vector<Call> calls{test::speaker_switch(kMuteSwitch, '1'), test::speaker_switch(kMuteSwitch, '1')};
    append(calls, test::killall_sweep());
    calls.push_back({"ps"});  // run by the sweep's shell
    return calls;
}

std::vector<Call> route_and_volume_commands() {
    auto calls = test::route_commands("/mnt/UDISK/system.json", kMuteSwitch);
    append(calls, test::volume_commands("systemval", "", kMuteSwitch, "8", false, "22"));  // 40 %
    return calls;
}

// The log without the runs inside the pipeline (curl, aplay) and without the stream lookup's curl.
std::vector<Call> player_commands(const std::vector<Call>& calls) {
    std::vector<Call> kept;
    for (const Call& call : calls) {
        if (call.front() != "curl" && call.front() != "aplay") kept.push_back(call);
    }
    return kept;
}

std::optional<std::string> line_after(const std::string& text, const std::string& prefix) {
    const auto start = text.find(prefix);
    if (start == std::string::npos) return std::nullopt;
    const auto end = text.find('\n', start);
    return text.substr(start + prefix.size(), end - start - prefix.size());
}

class DevicePathEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::running_isolated()) GTEST_SKIP() << "needs a private PID and mount namespace (root rights)";
        ::signal(SIGPIPE, SIG_IGN);
        std::filesystem::create_directories(tools.dir + "/work");
        tools.write_lasting_tool("aplay");  // the output stage plays until the group is ended
    }

    std::unique_ptr<test::InputBinaryRun> start() {
        std::vector<std::string> env = {"HOME=" + tools.dir, "PATH=" + tools.bin, "SDL_VIDEODRIVER=dummy",
                                        "TRIMUI_SIMULATOR=1", "YT_DLP_PATH=" + tools.dir + "/no-yt-dlp", "NO_PROXY=",
                                        "no_proxy="};
        for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
            env.push_back(std::string(name) + "=" + refusing.http_url());
        }
        const auto argv = test::with_device_files(tools.dir + "/stage", tools.bin + "/systemval", {test::program_under_test(), "--player"});
        return std::make_unique<test::InputBinaryRun>(argv, env, tools.dir + "/work", tools.dir + "/stdout",
                                                      tools.dir + "/stderr");
    }

    std::string err() const { return read_text_file(tools.dir + "/stderr"); }

    size_t count(const Call& call) const {
        size_t seen = 0;
        for (const Call& logged : tools.calls()) seen += logged == call ? 1 : 0;
        return seen;
    }

    test::AudioFakeTools tools;
    test::FaultServer refusing{test::Fault::Refused};
};

TEST_F(DevicePathEndToEnd, StartPauseAndExitRunTheDeviceCommands) {
    auto run = start();
    const Call unmute = test::speaker_switch(kMuteSwitch, '0');
    // Start-up's route and volume, the track's route and volume, then the mixer thread's unmute.
    ASSERT_TRUE(eventually([&] { return count(unmute) >= 7; }, kStepLimit)) << err();
    ASSERT_TRUE(eventually([&] { return !tools.recorded_pids().empty(); })) << err();

    run->write("p");
    const Call pause{"killall", "-STOP", "ffmpeg", "aplay", "curl", "mpv", "ffplay"};
    EXPECT_TRUE(eventually([&] { return count(pause) == 1; })) << err();

    // Presses within the first 1.5 s are dropped: Ctrl-C comes again until the program takes one,
    // and no more, since each press taken runs the stop again.
    std::optional<int> status;
    for (int press = 0; press < 10 && !status && err().find("Exit requested") == std::string::npos; ++press) {
        run->write("\x03");
        eventually([&] { return err().find("Exit requested") != std::string::npos; }, std::chrono::seconds(5));
    }
    status = run->wait(kRunLimit);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << err();

    // Start-up, the stop of the track's load, its start, the pause and the exit, in this order.
    std::vector<Call> expected = route_and_volume_commands();
    append(expected, stop_commands());
    append(expected, stop_commands());
    append(expected, route_and_volume_commands());
    append(expected, test::mixer_thread_commands(kMuteSwitch));
    expected.push_back(pause);
    append(expected, stop_commands());  // the exit key's stop
    append(expected, stop_commands());  // the player's release
    expected.push_back({"killall", "-CONT", "keymon"});
    EXPECT_EQ(player_commands(tools.calls()), expected) << read_text_file(tools.log_path);

    const std::string log = err();
    const auto url = line_after(log, "[AudioPlayer] Stream: ");
    ASSERT_TRUE(url) << log;
    EXPECT_NE(log.find("[AudioPlayer] Spawning pipeline: " +
                       pipeline_command(*url, 0, EqProfile::BassBoost, "/usr/bin/ffmpeg") + "\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(count({"curl", "-s", "-L", "-4", "-A", "Mozilla/5.0", *url}), 1u);
    EXPECT_EQ(count({"aplay", "-D", "PlaybackHpoutSpeaker", "-q", "-t", "raw", "-f", "S16_LE", "-r", "48000", "-c", "2",
                     "--buffer-time=80000", "--period-time=20000", "-"}),
              1u);
    // The output stage was ended with the pipeline's group.
    for (const pid_t pid : tools.recorded_pids()) EXPECT_TRUE(eventually([&] { return test::process_ended(pid); }));
}

}  // namespace
}  // namespace wavelark
