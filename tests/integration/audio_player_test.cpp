// The player with real child processes: the device pipeline through the real /bin/sh with fake
// curl, ffmpeg and aplay, and fake desktop players, all on a temporary PATH.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/audio_player.hpp"
#include "audio/device_audio.hpp"
#include "audio/pipeline_command.hpp"
#include "support/audio_fake_tools.hpp"

namespace wavelark {
namespace {

using test::AudioFakeTools;
using test::Call;
using test::eventually;
using test::process_ended;
using test::process_state;
using test::split_lines;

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
            auto ran = run_process({"/bin/sh", "-c", command});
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
    auto ran = run_process({"/bin/sh", "-c", std::string(kOutputStage)});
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

TEST_F(AudioPlayerProcesses, PlayStreamOnTheDevice) {
    auto settings = tools.settings(true);
    const std::string url = "https://127.0.0.1:9/track's.flac";
    AudioPlayer player(settings, 50);
    player.paused_secs = 9;
    player.advance_pending = true;

    ::testing::internal::CaptureStderr();
    play_stream(player, make_track("t1", "Hà Nội", "Band"), url, 0, false);
    const auto lines = split_lines(::testing::internal::GetCapturedStderr());
    const std::string rule(50, '=');
    EXPECT_EQ(lines, (std::vector<std::string>{
                         rule,
                         "[AudioPlayer] Playing 'Hà Nội' by 'Band' (preview: false, offset: 0s, EQ: BassBoost)",
                         "[AudioPlayer] Stream: " + url,
                         rule,
                         "[AudioPlayer] Spawning pipeline: " +
                             pipeline_command(url, 0, EqProfile::BassBoost, settings->ffmpeg_path),
                     }));

    ASSERT_TRUE(player.child);
    const pid_t shell = player.child->pid();
    EXPECT_EQ(::getpgid(shell), shell);  // leads its own group
    EXPECT_TRUE(player.is_playing);
    EXPECT_FALSE(player.is_paused || player.is_preview || player.advance_pending);
    EXPECT_EQ(player.expected_track_id, "t1");
    EXPECT_EQ(player.current_track->title, "Hà Nội");
    EXPECT_EQ(player.stream_url, url);
    EXPECT_EQ(player.paused_secs, 0u);
    EXPECT_TRUE(player.started_at);
    EXPECT_FALSE(player.paused_at);

    // The quick fakes let the pipeline end by itself.
    auto status = player.child->wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(exited_successfully(*status));
    player.child.reset();
    wait_for_unmutes(4);  // route, volume (twice), mixer thread

    const auto calls = tools.calls();
    // The commands run before the start, in order: stop, route, volume.
    const size_t sync_count = 6 + 12 + 14;
    ASSERT_GE(calls.size(), sync_count + 3 + 10);
    EXPECT_EQ(calls[0][0], "sh");
    EXPECT_EQ(calls[6], (Call{"killall", "-STOP", "keymon"}));
    EXPECT_EQ(calls[18], (Call{"systemval", "vol", "10"}));
    EXPECT_EQ(calls[sync_count - 1], (Call{"tinymix", "set", "16", "255", "255"}));

    std::vector<Call> mixer;
    for (size_t i = sync_count; i < calls.size(); ++i) {
        if (calls[i][0] == "tinymix" || calls[i][0] == "sh") mixer.push_back(calls[i]);
    }
    EXPECT_EQ(mixer, (std::vector<Call>{
                         {"tinymix", "set", "DAC volume", "255", "255"},
                         {"tinymix", "set", "LINEOUT volume", "31"},
                         {"tinymix", "set", "Headphone Volume", "0"},
                         {"tinymix", "set", "LINEOUT Output Select", "1"},
                         {"tinymix", "set", "Headphone Switch", "1"},
                         {"tinymix", "set", "HpSpeaker Switch", "1"},
                         {"tinymix", "set", "LINEOUT Switch", "1"},
                         {"tinymix", "set", "Soft Volume Master", "255", "255"},
                         {"tinymix", "set", "digital volume", "0"},
                         unmute(),
                     }));
    EXPECT_EQ(tools.calls_of("curl"), (std::vector<Call>{{"curl", "-s", "-L", "-4", "-A", "Mozilla/5.0", url}}));
    EXPECT_EQ(tools.calls_of("ffmpeg"), (std::vector<Call>{ffmpeg_call("-", 0, EqProfile::BassBoost)}));
    // The fake sh logs the unmute before its real shell writes the switch.
    EXPECT_TRUE(eventually([&] { return test::read_text_file(settings->speaker_mute_switch) == "0\n"; }));
}

TEST_F(AudioPlayerProcesses, PauseHoldsTheWholeGroupAndStopEndsIt) {
    for (const char* name : {"curl", "ffmpeg", "aplay"}) tools.write_lasting_tool(name);
    AudioPlayer player(tools.settings(true), 40);
    play_stream(player, make_track("t1", "T", "A"), "http://127.0.0.1:9/a", 0, false);
    ASSERT_TRUE(player.child);
    const pid_t shell = player.child->pid();
    ASSERT_TRUE(eventually([&] { return tools.recorded_pids().size() == 3; }));
    auto group = tools.recorded_pids();
    group.push_back(shell);
    for (pid_t pid : group) EXPECT_EQ(::getpgid(pid), shell) << pid;
    wait_for_unmutes(4);

    tools.clear_log();
    toggle_pause(player);
    EXPECT_TRUE(player.is_paused);
    EXPECT_TRUE(player.paused_at);
    for (pid_t pid : group) EXPECT_TRUE(eventually([&] { return process_state(pid) == 'T'; })) << pid;
    EXPECT_EQ(tools.calls(), (std::vector<Call>{{"killall", "-STOP", "ffmpeg", "aplay", "curl", "mpv", "ffplay"}}));

    // A pause of 2.7 s counts 2 whole seconds.
    player.paused_at = std::chrono::steady_clock::now() - std::chrono::milliseconds(2700);
    player.paused_secs = 3;
    tools.clear_log();
    toggle_pause(player);
    EXPECT_FALSE(player.is_paused);
    EXPECT_FALSE(player.paused_at);
    EXPECT_EQ(player.paused_secs, 5u);
    for (pid_t pid : group) EXPECT_TRUE(eventually([&] { return process_state(pid) != 'T'; })) << pid;
    EXPECT_EQ(tools.calls(), (std::vector<Call>{{"killall", "-CONT", "ffmpeg", "aplay", "curl", "mpv", "ffplay"}}));

    // A stop while paused ends every process of the group.
    toggle_pause(player);
    stop_audio(player);
    EXPECT_FALSE(player.child);
    EXPECT_FALSE(player.is_playing || player.is_paused);
    for (pid_t pid : group) EXPECT_TRUE(eventually([&] { return process_ended(pid); })) << pid;
}

TEST_F(AudioPlayerProcesses, PauseNeedsAPlayingChild) {
    AudioPlayer player(tools.settings(true));
    player.is_playing = true;  // a failed start: playing without a child
    toggle_pause(player);
    EXPECT_FALSE(player.is_paused);

    auto spawned = spawn_process({"sleep", "60"}, SpawnOptions{.new_process_group = true});
    ASSERT_TRUE(spawned);
    const pid_t pid = spawned->pid();
    player.child = std::move(*spawned);
    player.is_playing = false;  // a child whose stream was already counted as ended
    toggle_pause(player);
    EXPECT_FALSE(player.is_paused);
    EXPECT_NE(process_state(pid), 'T');
    EXPECT_TRUE(tools.calls().empty());

    stop_audio(player);
    EXPECT_TRUE(process_ended(pid));
}

TEST_F(AudioPlayerProcesses, EqualiserSwitchWithNothingPlayingOnlyCycles) {
    AudioPlayer player(tools.settings(true));
    player.is_playing = true;
    player.current_track = make_track("t1", "T", "A");  // but no stream yet
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(next_eq_profile(player), EqProfile::Audiophile);
    EXPECT_EQ(next_eq_profile(player), EqProfile::VocalClarity);
    EXPECT_EQ(next_eq_profile(player), EqProfile::BassBoost);
    EXPECT_EQ(split_lines(::testing::internal::GetCapturedStderr()),
              (std::vector<std::string>{"[AudioPlayer] EQ Profile switched to: Audiophile",
                                        "[AudioPlayer] EQ Profile switched to: VocalClarity",
                                        "[AudioPlayer] EQ Profile switched to: BassBoost"}));
    EXPECT_TRUE(tools.calls().empty());
    EXPECT_EQ(player.eq_profile, EqProfile::BassBoost);
}

TEST_F(AudioPlayerProcesses, EqualiserSwitchRestartsAPausedStreamAtItsPosition) {
    for (const char* name : {"curl", "ffmpeg", "aplay"}) tools.write_lasting_tool(name);
    auto settings = tools.settings(true);
    AudioPlayer player(settings, 40);
    const std::string url = "http://127.0.0.1:9/a";
    play_stream(player, make_track("t1", "T", "A"), url, 0, true);
    ASSERT_TRUE(player.child);
    const pid_t first = player.child->pid();
    ASSERT_TRUE(eventually([&] { return tools.recorded_pids().size() == 3; }));
    toggle_pause(player);
    player.position_secs = 42;
    player.paused_secs = 4;

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(next_eq_profile(player), EqProfile::Audiophile);
    const auto lines = split_lines(::testing::internal::GetCapturedStderr());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[AudioPlayer] EQ Profile switched to: Audiophile");
    EXPECT_EQ(lines.back(), "[AudioPlayer] Spawning pipeline: " +
                                pipeline_command(url, 42, EqProfile::Audiophile, settings->ffmpeg_path));
    EXPECT_THAT(lines, ::testing::Contains(
                           "[AudioPlayer] Playing 'T' by 'A' (preview: true, offset: 42s, EQ: Audiophile)"));

    EXPECT_TRUE(process_ended(first));
    ASSERT_TRUE(player.child);
    EXPECT_NE(player.child->pid(), first);
    EXPECT_TRUE(player.is_playing);
    EXPECT_FALSE(player.is_paused);
    EXPECT_TRUE(player.is_preview);
    EXPECT_EQ(player.start_offset_secs, 42u);
    EXPECT_EQ(player.position_secs, 42u);
    EXPECT_EQ(player.paused_secs, 0u);
    EXPECT_EQ(player.current_track->id, "t1");
    ASSERT_TRUE(eventually([&] { return tools.calls_of("ffmpeg").size() == 2; }));
    EXPECT_EQ(tools.calls_of("ffmpeg")[1], ffmpeg_call("-", 42, EqProfile::Audiophile));

    stop_audio(player);
    wait_for_unmutes(8);
}

TEST_F(AudioPlayerProcesses, FailedPipelineStartLeavesAPlayingPlayerWithoutChild) {
    auto settings = tools.settings(true);
    settings->shell_path = tools.dir + "/no-such-shell";
    AudioPlayer player(settings);
    ::testing::internal::CaptureStderr();
    play_stream(player, make_track("t1", "T", "A"), "http://127.0.0.1:9/a", 5, false);
    const auto lines = split_lines(::testing::internal::GetCapturedStderr());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[AudioPlayer] Failed to spawn pipeline: No such file or directory");
    EXPECT_FALSE(player.child);
    EXPECT_TRUE(player.is_playing);
    EXPECT_EQ(player.position_secs, 5u);
    EXPECT_EQ(player.expected_track_id, "t1");
}

TEST_F(AudioPlayerProcesses, DesktopPlayerChoice) {
    struct Case {
        const char* name;
        bool ffplay;
        bool ffplay_probe_fails;
        bool mpv;
        uint32_t offset;
        Call expected;  // empty: no player
    };
    const std::string url = "http://127.0.0.1:9/a b";
    const Case cases[] = {
        {"ffplay", true, false, true, 0, {"ffplay", "-nodisp", "-autoexit", url}},
        {"ffplay failing its probe", true, true, false, 95, {"ffplay", "-nodisp", "-autoexit", "-ss", "95", url}},
        {"mpv", false, false, true, 95, {"mpv", "--no-video", "--volume=100", "--start=95", url}},
        {"mpv at 0", false, false, true, 0, {"mpv", "--no-video", "--volume=100", url}},
        {"none", false, false, false, 0, {}},
    };
    const std::string lasting = "echo $$ >> '" + tools.pids_path + "'\nexec sleep 60\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tools.remove_tool("ffplay");
        tools.remove_tool("mpv");
        if (c.ffplay) {
            tools.write_tool("ffplay", std::string("[ \"$1\" = -version ] && exit ") + (c.ffplay_probe_fails ? "1" : "0") +
                                           "\n" + lasting);
        }
        if (c.mpv) tools.write_tool("mpv", "[ \"$1\" = --version ] && exit 0\n" + lasting);
        tools.clear_log();

        AudioPlayer player(tools.settings(false));
        ::testing::internal::CaptureStderr();
        play_stream(player, make_track("t1", "T", "A"), url, c.offset, false);
        EXPECT_EQ(split_lines(::testing::internal::GetCapturedStderr()).size(), 4u);

        std::vector<Call> players;
        for (auto& call : tools.calls()) {
            if (call[0] == "ffplay" || call[0] == "mpv") players.push_back(call);
        }
        if (c.expected.empty()) {
            EXPECT_FALSE(player.child);
            EXPECT_TRUE(players.empty());
            continue;
        }
        ASSERT_TRUE(player.child);
        const pid_t pid = player.child->pid();
        EXPECT_EQ(::getpgid(pid), pid);  // a group of its own
        ASSERT_TRUE(eventually([&] { return tools.calls_of(c.expected[0]).size() == 2; }));
        players = tools.calls_of(c.expected[0]);
        EXPECT_EQ(players[0], (Call{c.expected[0], c.expected[0] == "ffplay" ? "-version" : "--version"}));
        EXPECT_EQ(players[1], c.expected);
        if (c.expected[0] == "ffplay") {
            EXPECT_TRUE(tools.calls_of("mpv").empty());
        }

        stop_audio(player);
        EXPECT_TRUE(process_ended(pid));
        EXPECT_FALSE(player.child);
    }
    // A desktop start and stop run no device tool, start no mixer thread and search for nothing by name.
    for (const char* tool : {"tinymix", "killall", "ps"}) EXPECT_TRUE(tools.calls_of(tool).empty()) << tool;
}

}  // namespace
}  // namespace wavelark
