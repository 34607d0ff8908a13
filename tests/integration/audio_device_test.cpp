// Device commands recorded by fake tools on a temporary PATH.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "audio/audio_player.hpp"
#include "audio/device_audio.hpp"
#include "support/audio_fake_tools.hpp"

namespace wavelark {
namespace {

using test::AudioFakeTools;
using test::Call;
using test::process_ended;
using test::read_text_file;
using test::write_text_file;

class AudioDeviceCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The stop sequence acts on processes by name: only the fakes may ever be reached.
        ASSERT_TRUE(tools.resolves_to_fake("killall"));
        ASSERT_TRUE(tools.resolves_to_fake("ps"));
        ASSERT_TRUE(tools.resolves_to_fake("sh"));
    }

    Call speaker(char value) const {
        return {"sh", "-c", std::string("echo ") + value + " > " + tools.dir + "/mute 2>/dev/null || true"};
    }
    static Call tinymix(std::vector<std::string> control_and_values) {
        Call call{"tinymix", "set"};
        call.insert(call.end(), control_and_values.begin(), control_and_values.end());
        return call;
    }
    // On a desktop nothing is searched for by name: only the speaker switch is written.
    std::vector<Call> stop_sequence(bool device) const {
        if (!device) return {speaker('1'), speaker('1')};
        return {
            speaker('1'),
            speaker('1'),
            {"killall", "-15", "aplay", "ffmpeg"},
            {"killall", "-9", "curl", "ffmpeg", "aplay", "mplayer", "mpv"},
            {"sh", "-c",
             "for pid in $(ps | grep -E 'ffmpeg|aplay' | grep -v grep | awk '{print $1}'); do kill -9 $pid "
             "2>/dev/null; done"},
            {"ps"},
        };
    }

    AudioFakeTools tools;
};

TEST_F(AudioDeviceCommands, SpeakerSwitchWritesTheSysfsFile) {
    auto settings = tools.settings(true);
    mute_speaker(*settings);
    EXPECT_EQ(read_text_file(settings->speaker_mute_switch), "1\n");
    unmute_speaker(*settings);
    EXPECT_EQ(read_text_file(settings->speaker_mute_switch), "0\n");
    EXPECT_EQ(tools.calls(), (std::vector<Call>{speaker('1'), speaker('0')}));
}

TEST_F(AudioDeviceCommands, SpeakerSwitchIgnoresAMissingSwitch) {
    auto settings = tools.settings(true);
    settings->speaker_mute_switch = tools.dir + "/no/such/folder/mute";
    mute_speaker(*settings);
    EXPECT_EQ(tools.calls().size(), 1u);
}

TEST_F(AudioDeviceCommands, RunQuietlyReportsOnlyWhetherTheToolStarted) {
    tools.write_tool("failing", "exit 3\n");
    EXPECT_TRUE(run_quietly("failing", {"a b", "c"}));
    EXPECT_FALSE(run_quietly("no-such-tool", {}));
    EXPECT_EQ(tools.calls(), (std::vector<Call>{{"failing", "a b", "c"}}));
}

TEST_F(AudioDeviceCommands, ApplyVolumeSequences) {
    struct Case {
        uint32_t percent;
        bool osd;
        std::string step;
        std::string attenuation;  // empty: muted
    };
    const Case cases[] = {
        {0, false, "0", ""}, {0, true, "0", ""},   {4, true, "0", ""},       {5, false, "1", "36"},
        {50, true, "10", "19"}, {99, false, "19", "1"}, {100, true, "20", "0"},
    };
    auto settings = tools.settings(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + (c.osd ? " with display" : ""));
        tools.clear_log();
        apply_volume(*settings, c.percent, c.osd);

        std::vector<Call> expected{{"systemval", "vol", c.step}};
        if (c.osd) expected.push_back({"show_volume_msg.sh", c.step});
        if (c.attenuation.empty()) {
            expected.push_back(tinymix({"3", "63"}));
            expected.push_back(tinymix({"9", "7"}));
            expected.push_back(speaker('1'));
        } else {
            expected.push_back(speaker('0'));
            for (auto control : {std::vector<std::string>{"14", "1"}, {"15", "1"}, {"10", "1"}, {"6", "31"}, {"9", "0"},
                                 {"13", "1"}}) {
                expected.push_back(tinymix(control));
            }
            expected.push_back(speaker('0'));
            for (auto control : {std::vector<std::string>{"3", c.attenuation}, {"9", "0"}, {"6", "31"},
                                 {"7", "255", "255"}, {"16", "255", "255"}}) {
                expected.push_back(tinymix(control));
            }
        }
        EXPECT_EQ(tools.calls(), expected);
        EXPECT_EQ(read_text_file(settings->speaker_mute_switch), c.attenuation.empty() ? "1\n" : "0\n");
    }
}

TEST_F(AudioDeviceCommands, NothingRunsWithoutTheFramebufferDevice) {
    auto settings = tools.settings(false);
    EXPECT_FALSE(on_device(*settings));
    prepare_audio_route(*settings);
    apply_volume(*settings, 50, true);
    apply_volume(*settings, 0, true);
    EXPECT_TRUE(tools.calls().empty());

    write_text_file(settings->framebuffer_device, "");
    EXPECT_TRUE(on_device(*settings));
}

TEST_F(AudioDeviceCommands, PrepareAudioRouteSequence) {
    auto settings = tools.settings(true);
    write_text_file(settings->system_settings_file, R"({"vol": 8, "mute":1})");
    prepare_audio_route(*settings);
    std::vector<Call> expected{
        {"killall", "-STOP", "keymon"},
        {"sed", "-i", R"(s/"mute":[[:space:]]*1/"mute": 0/g)", settings->system_settings_file},
        speaker('0'),
    };
    for (auto control : {std::vector<std::string>{"LINEOUT Output Select", "1"}, {"LINEOUT volume", "31"},
                         {"DAC volume", "255", "255"}, {"Headphone Volume", "0"}, {"Headphone Switch", "1"},
                         {"HpSpeaker Switch", "1"}, {"LINEOUT Switch", "1"}, {"Soft Volume Master", "255", "255"},
                         {"digital volume", "0"}}) {
        expected.push_back(tinymix(control));
    }
    EXPECT_EQ(tools.calls(), expected);
}

TEST_F(AudioDeviceCommands, SettingsFileMuteEditTable) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"vol": 8, "mute":1})", R"({"vol": 8, "mute": 0})"},
        {R"({"mute":    1, "x": {"mute": 1}})", R"({"mute": 0, "x": {"mute": 0}})"},
        {R"({"mute": 10})", R"({"mute": 00})"},
        {R"({"mute": 0, "vol": 1})", R"({"mute": 0, "vol": 1})"},
        {"{\"mute\":\t1}", R"({"mute": 0})"},
    };
    auto settings = tools.settings(true);
    for (const auto& [before, after] : cases) {
        write_text_file(settings->system_settings_file, before);
        prepare_audio_route(*settings);
        EXPECT_EQ(read_text_file(settings->system_settings_file), after) << before;
    }
    // A missing settings file is no obstacle.
    std::filesystem::remove(settings->system_settings_file);
    tools.clear_log();
    prepare_audio_route(*settings);
    EXPECT_EQ(tools.calls().size(), 12u);
}

TEST_F(AudioDeviceCommands, StopOnAStoppedPlayerStillCleansUp) {
    for (bool device : {true, false}) {
        SCOPED_TRACE(device ? "device" : "desktop");
        tools.clear_log();
        {
            AudioPlayer player(tools.settings(device), 50);
            player.stream_url = "http://h/a";
            player.paused_secs = 7;
            player.position_secs = 12;
            player.start_offset_secs = 5;
            player.is_playing = true;
            player.is_paused = true;
            player.is_preview = true;
            player.advance_pending = true;
            player.current_track = Track{};
            player.current_track->id = "t1";
            player.expected_track_id = "t1";
            player.started_at = std::chrono::steady_clock::now();
            player.paused_at = std::chrono::steady_clock::now();
            player.eq_profile = EqProfile::VocalClarity;

            stop_audio(player);
            EXPECT_EQ(tools.calls(), stop_sequence(device));
            EXPECT_FALSE(player.is_playing || player.is_paused || player.is_preview || player.advance_pending);
            EXPECT_FALSE(player.current_track || player.expected_track_id || player.started_at || player.paused_at);
            EXPECT_FALSE(player.child);
            EXPECT_EQ(player.position_secs, 0u);
            EXPECT_EQ(player.start_offset_secs, 0u);
            // Kept: the last stream, the paused time, the volume and the profile.
            EXPECT_EQ(player.stream_url, "http://h/a");
            EXPECT_EQ(player.paused_secs, 7u);
            EXPECT_EQ(player.volume_percent, 50u);
            EXPECT_EQ(player.eq_profile, EqProfile::VocalClarity);
            tools.clear_log();
        }
        // The release at the end of the scope stops again and, on the device only, resumes keymon.
        auto expected = stop_sequence(device);
        if (device) expected.push_back({"killall", "-CONT", "keymon"});
        EXPECT_EQ(tools.calls(), expected);
    }
}

TEST_F(AudioDeviceCommands, ReleaseWithKeepAudioLeavesThePipelinePlaying) {
    auto spawned = spawn_process({"sleep", "60"}, SpawnOptions{.new_process_group = true});
    ASSERT_TRUE(spawned);
    const pid_t pid = spawned->pid();
    {
        AudioPlayer player(tools.settings(true));
        player.child = std::move(*spawned);
        player.is_playing = true;
        player.keep_audio = true;
    }
    EXPECT_TRUE(tools.calls().empty());
    EXPECT_FALSE(process_ended(pid));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace wavelark
