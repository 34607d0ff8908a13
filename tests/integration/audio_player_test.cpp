// The player with real child processes: the device pipeline through the real /bin/sh with fake
// curl, ffmpeg and aplay, and a fake desktop player, all on a temporary PATH. The player's rules
// (commands, orders, sleeps, state) are checked without processes in audio_player_rules_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_player.hpp"
#include "audio/device_audio.hpp"
#include "audio/pipeline_command.hpp"
#include "support/audio_fake_tools.hpp"
#include "support/spawn_recorder.hpp"

namespace wavelark {
namespace {

using test::AudioFakeTools;
using test::Call;
using test::eventually;
using test::process_ended;
using test::process_state;

Track make_track(const std::string& id, const std::string& title, const std::string& artist) {
    Track track;
    track.id = id;
    track.title = title;
    track.artist = artist;
    track.duration_secs = 240;
    return track;
}

Call ffmpeg_call(const std::string& input, uint32_t offset, EqProfile profile) {
    Call call{"ffmpeg"};
    if (offset > 0) {
        call.push_back("-ss");
        call.push_back(std::to_string(offset));
    }
    for (const char* arg : {"-threads", "4", "-err_detect", "ignore_err", "-fflags", "+discardcorrupt", "-i"}) {
        call.push_back(arg);
    }
    call.push_back(input);
    call.push_back("-vn");
    call.push_back("-af");
    call.push_back(std::string(eq_filter_chain(profile)));
    for (const char* arg : {"-f", "s16le", "-ar", "48000", "-ac", "2", "-"}) call.push_back(arg);
    return call;
}

const Call kFirstAplay{"aplay", "-D", "PlaybackHpoutSpeaker", "-q", "-t", "raw", "-f", "S16_LE", "-r", "48000",
                       "-c", "2", "--buffer-time=80000", "--period-time=20000", "-"};

class AudioPlayerProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        // Pause and stop address processes by name: only the fakes may ever be reached.
        ASSERT_TRUE(tools.resolves_to_fake("killall"));
        ASSERT_TRUE(tools.resolves_to_fake("ps"));
    }

    size_t count_of(const Call& call) const {
        auto calls = tools.calls();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }
    Call unmute() const { return {"sh", "-c", "echo 0 > " + tools.dir + "/mute 2>/dev/null || true"}; }
    // Each device start ends with a mixer thread whose last act is an unmute; waiting for it keeps
    // the thread from outliving the test's PATH.
    void wait_for_unmutes(size_t count) const {
        ASSERT_TRUE(eventually([&] { return count_of(unmute()) >= count; }));
    }

    AudioFakeTools tools;
};

TEST_F(AudioPlayerProcesses, UrlReachesThePipelineProgramsUnchanged) {
    const std::string marker = tools.dir + "/injected";
    const std::vector<std::string> urls = {
        "http://127.0.0.1:9/a'b.flac",
        "http://127.0.0.1:9/a b.flac",
        "http://127.0.0.1:9/$(touch " + marker + "1)",
        "http://127.0.0.1:9/x;touch " + marker + "2;",
        "https://127.0.0.1:9/`touch " + marker + "3`'\"; touch " + marker + "4 #",
        "https://127.0.0.1:9/a?x=1&y=$HOME|touch " + marker + "5",
        "HTTPS://127.0.0.1:9/$(touch " + marker + "6)",
        tools.dir + "/my file's;$(touch " + marker + "7).mp3",
    };
    auto settings = tools.settings(true);
    for (const auto& url : urls) {
        for (uint32_t offset : {0u, 95u}) {
            SCOPED_TRACE(url + " @" + std::to_string(offset));
            tools.clear_log();
            const auto command = pipeline_command(url, offset, EqProfile::VocalClarity, settings->ffmpeg_path);
            auto ran = run_process({"/bin/sh", "-c", command}, *system_monotonic_clock());
            ASSERT_TRUE(ran);
            EXPECT_TRUE(exited_successfully(ran->status));

            const bool network = url.starts_with("http://") || url.starts_with("https://");
            std::vector<Call> curl;
            if (network) curl.push_back({"curl", "-s", "-L", "-4", "-A", "Mozilla/5.0", url});
            EXPECT_EQ(tools.calls_of("curl"), curl);
            EXPECT_EQ(tools.calls_of("ffmpeg"),
                      (std::vector<Call>{ffmpeg_call(network ? "-" : url, offset, EqProfile::VocalClarity)}));
            EXPECT_EQ(tools.calls_of("aplay"), std::vector<Call>{kFirstAplay});
            EXPECT_EQ(tools.calls().size(), curl.size() + 2);
        }
    }
    for (char n = '1'; n <= '7'; ++n) EXPECT_FALSE(std::filesystem::exists(marker + n)) << n;
}

TEST_F(AudioPlayerProcesses, OutputStageFallsThroughTheDevicesUntilOneAplaySucceeds) {
    // Only aplay's own default device (no -D) works; the others fail as an absent device would.
    tools.write_tool("aplay", "[ \"$1\" = -D ] && exit 1\nexit 0\n");
    auto ran = run_process({"/bin/sh", "-c", std::string(kOutputStage)}, *system_monotonic_clock());
    ASSERT_TRUE(ran);
    EXPECT_TRUE(exited_successfully(ran->status));
    auto aplays = tools.calls_of("aplay");
    ASSERT_EQ(aplays.size(), 4u);
    EXPECT_EQ(aplays[0], kFirstAplay);
    EXPECT_EQ(aplays[1], (Call{"aplay", "-D", "PlaybackDmix", "-q", "-t", "raw", "-f", "S16_LE", "-r", "48000", "-c",
                               "2", "-"}));
    EXPECT_EQ(aplays[2], (Call{"aplay", "-D", "default", "-q", "-t", "raw", "-f", "S16_LE", "-r", "48000", "-c", "2",
                               "-"}));
    EXPECT_EQ(aplays[3], (Call{"aplay", "-q", "-t", "raw", "-f", "S16_LE", "-r", "48000", "-c", "2", "-"}));
}

TEST_F(AudioPlayerProcesses, PauseHoldsTheWholeGroupAndStopEndsIt) {
    for (const char* name : {"curl", "ffmpeg", "aplay"}) tools.write_lasting_tool(name);
    auto runner = std::make_shared<test::SpawnRecorder>();
    AudioPlayer player(tools.settings(true), 40, runner, system_monotonic_clock());
    player.play(make_track("t1", "T", "A"), "http://127.0.0.1:9/a", 0, false);
    ASSERT_TRUE(player.has_child());
    ASSERT_EQ(runner->spawned().size(), 1u);
    const pid_t shell = runner->spawned().front();
    ASSERT_TRUE(eventually([&] { return tools.recorded_pids().size() == 3; }));
    auto group = tools.recorded_pids();
    group.push_back(shell);
    for (pid_t pid : group) EXPECT_EQ(::getpgid(pid), shell) << pid;  // the shell leads the group
    EXPECT_EQ(tools.calls_of("curl"), (std::vector<Call>{{"curl", "-s", "-L", "-4", "-A", "Mozilla/5.0",
                                                          "http://127.0.0.1:9/a"}}));
    EXPECT_EQ(tools.calls_of("ffmpeg"), (std::vector<Call>{ffmpeg_call("-", 0, EqProfile::BassBoost)}));
    wait_for_unmutes(4);

    tools.clear_log();
    player.toggle_pause();
    EXPECT_TRUE(player.view().is_paused);
    for (pid_t pid : group) EXPECT_TRUE(eventually([&] { return process_state(pid) == 'T'; })) << pid;
    EXPECT_EQ(tools.calls(), (std::vector<Call>{{"killall", "-STOP", "ffmpeg", "aplay", "curl", "mpv", "ffplay"}}));

    tools.clear_log();
    player.toggle_pause();
    EXPECT_FALSE(player.view().is_paused);
    for (pid_t pid : group) EXPECT_TRUE(eventually([&] { return process_state(pid) != 'T'; })) << pid;
    EXPECT_EQ(tools.calls(), (std::vector<Call>{{"killall", "-CONT", "ffmpeg", "aplay", "curl", "mpv", "ffplay"}}));

    // A stop while paused ends every process of the group.
    player.toggle_pause();
    player.stop();
    EXPECT_FALSE(player.has_child());
    EXPECT_FALSE(player.view().is_playing || player.view().is_paused);
    for (pid_t pid : group) EXPECT_TRUE(eventually([&] { return process_ended(pid); })) << pid;
}

TEST_F(AudioPlayerProcesses, DesktopPlayerLeadsItsOwnGroupAndStopEndsIt) {
    tools.write_tool("ffplay", "[ \"$1\" = -version ] && exit 0\necho $$ >> '" + tools.pids_path + "'\nexec sleep 60\n");
    auto runner = std::make_shared<test::SpawnRecorder>();
    AudioPlayer player(tools.settings(false), 40, runner, system_monotonic_clock());
    player.play(make_track("t1", "T", "A"), "http://127.0.0.1:9/a b", 0, false);
    ASSERT_TRUE(player.has_child());
    ASSERT_EQ(runner->spawned().size(), 1u);
    const pid_t pid = runner->spawned().front();
    // A group of its own. The spawn has made it so before it returns, except under qemu-user,
    // where the spawn runs as a fork and the child sets its group a moment later.
    EXPECT_TRUE(eventually([&] { return ::getpgid(pid) == pid; }));
    ASSERT_TRUE(eventually([&] { return tools.calls_of("ffplay").size() == 2; }));
    EXPECT_EQ(tools.calls_of("ffplay")[1], (Call{"ffplay", "-nodisp", "-autoexit", "http://127.0.0.1:9/a b"}));

    player.stop();
    EXPECT_TRUE(process_ended(pid));
    EXPECT_FALSE(player.has_child());
    // A desktop start and stop run no device tool and search for nothing by name.
    for (const char* tool : {"tinymix", "killall", "ps"}) EXPECT_TRUE(tools.calls_of(tool).empty()) << tool;
}

}  // namespace
}  // namespace wavelark
