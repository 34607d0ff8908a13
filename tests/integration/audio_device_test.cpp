// Device commands through real processes: fake tools on a temporary PATH log their arguments, a
// real shell writes the speaker switch and a real sed edits the settings file. The command
// sequences themselves are checked without processes in audio_player_rules_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_player.hpp"
#include "audio/device_audio.hpp"
#include "support/audio_fake_tools.hpp"
#include "support/fake_system.hpp"

namespace wavelark {
namespace {

using test::AudioFakeTools;
using test::Call;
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
    // The stop on the device, with no child to end: the fake sh runs the real shell, which runs ps.
    std::vector<Call> device_stop_sequence() const {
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
    mute_speaker(*settings, *process_tool_runner());
    EXPECT_EQ(read_text_file(settings->speaker_mute_switch), "1\n");
    unmute_speaker(*settings, *process_tool_runner());
    EXPECT_EQ(read_text_file(settings->speaker_mute_switch), "0\n");
    EXPECT_EQ(tools.calls(), (std::vector<Call>{speaker('1'), speaker('0')}));
}

TEST_F(AudioDeviceCommands, SpeakerSwitchIgnoresAMissingSwitch) {
    auto settings = tools.settings(true);
    settings->speaker_mute_switch = tools.dir + "/no/such/folder/mute";
    mute_speaker(*settings, *process_tool_runner());
    EXPECT_EQ(tools.calls().size(), 1u);
}

TEST_F(AudioDeviceCommands, RunQuietlyReportsOnlyWhetherTheToolStarted) {
    tools.write_tool("failing", "exit 3\n");
    auto runner = process_tool_runner();
    EXPECT_TRUE(run_quietly(*runner, "failing", {"a b", "c"}));
    EXPECT_FALSE(run_quietly(*runner, "no-such-tool", {}));
    EXPECT_EQ(tools.calls(), (std::vector<Call>{{"failing", "a b", "c"}}));
}

// The real sed edits the file with the route's own arguments; the other tools are recorded only.
TEST_F(AudioDeviceCommands, SettingsFileMuteEditTable) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"vol": 8, "mute":1})", R"({"vol": 8, "mute": 0})"},
        {R"({"mute":    1, "x": {"mute": 1}})", R"({"mute": 0, "x": {"mute": 0}})"},
        {R"({"mute": 10})", R"({"mute": 00})"},
        {R"({"mute": 0, "vol": 1})", R"({"mute": 0, "vol": 1})"},
        {"{\"mute\":\t1}", R"({"mute": 0})"},
    };
    auto settings = tools.settings(true);
    test::FakeSystem system;
    system.answer("sed", [](const Call& argv) { return run_process(argv, *system_monotonic_clock()); });
    for (const auto& [before, after] : cases) {
        write_text_file(settings->system_settings_file, before);
        prepare_audio_route(*settings, *system.tools);
        EXPECT_EQ(read_text_file(settings->system_settings_file), after) << before;
    }
    // A missing settings file is no obstacle.
    std::filesystem::remove(settings->system_settings_file);
    system.clear_log();
    prepare_audio_route(*settings, *system.tools);
    EXPECT_EQ(system.log().size(), 12u);
}

// On the device the stop searches by name through the real shell, which reaches ps.
TEST_F(AudioDeviceCommands, StopOnTheDeviceRunsTheSearchesByName) {
    AudioPlayer player(tools.settings(true), 50, process_tool_runner(), system_monotonic_clock());
    player.stop();
    EXPECT_EQ(tools.calls(), device_stop_sequence());
    tools.clear_log();
}

}  // namespace
}  // namespace wavelark
