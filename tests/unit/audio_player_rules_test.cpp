// The player's rules and the device commands against the recording tool runner and test clock:
// exact argument lists, their order, the sleeps between them and the signals to the child.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "audio/audio_player.hpp"
#include "audio/device_audio.hpp"
#include "audio/pipeline_command.hpp"
#include "support/device_commands.hpp"
#include "support/fake_system.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace wavelark {
namespace {

using std::chrono::milliseconds;
using test::append;
using test::Call;
using test::FakeSystem;
using test::signalled;
using test::slept;
using test::split_lines;
using test::waited;

// Title and artist are derived from the id, which the player's log lines show ("'Title t1' by
// 'Artist t1'"). The duration defaults to 240 s and may be nullopt to model an unknown length.
Track make_track(const std::string& id, std::optional<uint32_t> duration = 240) {
    Track track;
    track.id = id;
    track.title = "Title " + id;
    track.artist = "Artist " + id;
    track.duration_secs = duration;
    return track;
}

// A device (the framebuffer file and the volume tool exist) or a desktop, with the firmware's
// default paths otherwise: the fake runner reaches none of them.
class PlayerRules : public ::testing::Test {
protected:
    // Creates both marker files for a device or deletes them for a desktop, because on_device
    // looks at both. All other paths keep their defaults, which the fake runner never reaches.
    std::shared_ptr<Settings> settings_for(bool device) {
        auto s = std::make_shared<Settings>();
        s->framebuffer_device = dir / "fb0";
        s->volume_tool = volume_tool;
        // The files live in the fixture's temp directory, so each call overwrites whatever state
        // an earlier call left there.
        for (const std::string& file : {s->framebuffer_device, s->volume_tool}) {
            if (device) {
                test::write_text_file(file, "");
            } else {
                std::filesystem::remove(file);
            }
        }
        return s;
    }
    // Every player built here shares the fixture's one fake runner and clock and starts at 40 %
    // unless told otherwise.
    std::unique_ptr<AudioPlayer> player_on(bool device, uint32_t volume = 40) {
        return std::make_unique<AudioPlayer>(settings_for(device), volume, fake.tools, fake.clock);
    }

    // Writes one character to the speaker mute switch; as the note below says, '0' is the unmute a
    // mixer thread ends with.
    static Call speaker(char value) { return test::speaker_switch("/sys/class/speaker/mute", value); }
    // A running child is ended by SIGTERM to its process group, then 30 ms later SIGKILL to the
    // group, then SIGKILL to the child alone, then the wait that collects it. The boolean of
    // signalled marks the group form, as the stop test below shows by leaving out the false entry.
    static std::vector<Call> ended_child() {
        return {signalled(SIGTERM, true), slept(milliseconds(30)), signalled(SIGKILL, true), signalled(SIGKILL, false),
                waited()};
    }
    // A stop mutes, ends the child if there is one, and mutes again. On the device it then runs a
    // killall sweep, with a 20 ms sleep before the first entry and 30 ms after it. Those two
    // sleeps are the 50 ms a device stop adds to the clock.
    static std::vector<Call> stop_sequence(bool device, bool child) {
        std::vector<Call> calls{speaker('1')};
        if (child) append(calls, ended_child());
        calls.push_back(speaker('1'));
        if (device) {
            const auto sweep = test::killall_sweep();
            append(calls, {slept(milliseconds(20)), sweep[0], slept(milliseconds(30)), sweep[1], sweep[2]});
        }
        return calls;
    }
    // Routing commands for the firmware's system settings file and the speaker switch.
    static std::vector<Call> route_sequence() {
        return test::route_commands("/mnt/UDISK/system.json", "/sys/class/speaker/mute");
    }
    // The volume tool is the fixture's own file. The display script runs only when osd is set,
    // step and attenuation are the strings the tool receives, and an empty attenuation means the
    // muted case.
    std::vector<Call> volume_sequence(const std::string& step, bool osd, const std::string& attenuation) const {
        return test::volume_commands(volume_tool, "/usr/trimui/osd/show_volume_msg.sh", "/sys/class/speaker/mute", step,
                                     osd, attenuation);
    }
    // A device start leaves its last commands to a mixer thread that first sleeps 250 ms and runs
    // concurrently with the test; this is why tests wait on unmutes before reading the log.
    static std::vector<Call> mixer_thread_sequence() {
        std::vector<Call> calls{slept(milliseconds(250))};
        append(calls, test::mixer_thread_commands("/sys/class/speaker/mute"));
        return calls;
    }
    // Each device start ends with a mixer thread whose last act is an unmute: waiting for the
    // `count`-th unmute after it keeps the log in a known order.
    void wait_for_mixer_threads(size_t unmutes) { ASSERT_TRUE(fake.wait_for(speaker('0'), unmutes)); }

    test::TempDir dir;
    // Must be declared after dir, because its initialiser joins dir's path and members are built
    // in declaration order.
    const std::string volume_tool = dir / "systemval";
    // Tests that need a log nothing else has touched build their own FakeSystem instead of this
    // one.
    FakeSystem fake;
};

// Uses a URL containing a single quote, so the logged command shows pipeline_command's quoting.
TEST_F(PlayerRules, PlayStreamOnTheDevice) {
    auto settings = settings_for(true);
    const std::string url = "https://127.0.0.1:9/track's.flac";
    AudioPlayer player(settings, 50, fake.tools, fake.clock);
    const auto start = fake.now();

    ::testing::internal::CaptureStderr();
    player.play(make_track("t1"), url, 0, false);
    const auto lines = split_lines(::testing::internal::GetCapturedStderr());
    const std::string rule(50, '=');
    // A fresh player starts on BassBoost, and the command is built with the same ffmpeg path the
    // settings carry.
    const std::string command = pipeline_command(url, 0, EqProfile::BassBoost, settings->ffmpeg_path);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         rule,
                         "[AudioPlayer] Playing 'Title t1' by 'Artist t1' (preview: false, offset: 0s, EQ: BassBoost)",
                         "[AudioPlayer] Stream: " + url,
                         rule,
                         "[AudioPlayer] Spawning pipeline: " + command,
                     }));
    wait_for_mixer_threads(4);  // route, volume (twice), mixer thread

    // In order: the stop, the route, the volume without display, the pipeline, then the mixer thread.
    std::vector<Call> expected = stop_sequence(true, false);
    append(expected, route_sequence());
    // Volume 50 is step 10 and attenuation 19, as in the volume table, and a start applies it
    // without the display.
    append(expected, volume_sequence("10", false, "19"));
    expected.push_back({"/bin/sh", "-c", command});
    append(expected, mixer_thread_sequence());
    EXPECT_EQ(fake.log(), expected);

    const auto children = fake.children();
    ASSERT_EQ(children.size(), 1u);
    // Its own process group lets the pause, resume and stop signals reach every process the shell
    // starts. Unlike a desktop player, it is not marked to end with the program.
    EXPECT_TRUE(children[0].options.new_process_group);
    EXPECT_FALSE(children[0].options.ends_with_program);
    EXPECT_EQ(children[0].options.stdout_mode, Stdio::Inherit);

    const PlayerView& view = player.view();
    EXPECT_TRUE(player.has_child());
    EXPECT_TRUE(view.is_playing);
    EXPECT_FALSE(view.is_paused || view.is_preview || view.advance_pending);
    EXPECT_EQ(view.expected_track_id, "t1");
    EXPECT_EQ(view.current_track->title, "Title t1");
    EXPECT_EQ(view.stream_url, url);
    EXPECT_EQ(view.paused_secs, 0u);
    // The instant is taken after the stop's sleeps and before the route and volume commands.
    EXPECT_EQ(view.started_at, start + milliseconds(50));
    EXPECT_FALSE(view.paused_at);
}

// The five paused seconds of the first stream must not carry into the second, which starts at
// offset 7 as a preview.
TEST_F(PlayerRules, PlayStreamResetsTheCountersOfTheLastStream) {
    auto player = player_on(true);
    player->play(make_track("t1"), "http://h/a", 0, false);
    player->toggle_pause();
    fake.advance(milliseconds(5000));
    player->toggle_pause();
    ASSERT_EQ(player->view().paused_secs, 5u);
    wait_for_mixer_threads(4);
    // end_child lets the fake child exit with the given status; the player only learns of it at
    // its next poll.
    fake.end_child(0);
    player->poll();  // ended at position 0 of 240: not finished

    player->play(make_track("t2"), "http://h/b", 7, true);
    // Eight unmutes in total, four from each of the two starts.
    wait_for_mixer_threads(8);
    const PlayerView& view = player->view();
    EXPECT_EQ(view.paused_secs, 0u);
    EXPECT_EQ(view.start_offset_secs, 7u);
    EXPECT_EQ(view.position_secs, 7u);
    EXPECT_TRUE(view.is_preview);
    EXPECT_EQ(view.expected_track_id, "t2");
}

// A spawn that fails still leaves the player reporting playing, at the requested offset and with
// the track expected; only has_child shows the failure.
TEST_F(PlayerRules, FailedPipelineStartLeavesAPlayingPlayerWithoutChild) {
    auto settings = settings_for(true);
    // The shell is removed from the fake as well, so the fake runner cannot find it either.
    settings->shell_path = "/no-such-shell";
    fake.remove("/no-such-shell");
    AudioPlayer player(settings, 40, fake.tools, fake.clock);
    ::testing::internal::CaptureStderr();
    player.play(make_track("t1"), "http://127.0.0.1:9/a", 5, false);
    const auto lines = split_lines(::testing::internal::GetCapturedStderr());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[AudioPlayer] Failed to spawn pipeline: No such file or directory");
    EXPECT_FALSE(player.has_child());
    EXPECT_TRUE(player.view().is_playing);
    EXPECT_EQ(player.view().position_secs, 5u);
    EXPECT_EQ(player.view().expected_track_id, "t1");
    // No mixer thread follows a failed start.
    EXPECT_EQ(fake.log().back(), (Call{"/no-such-shell", "-c", pipeline_command("http://127.0.0.1:9/a", 5,
                                                                                  EqProfile::BassBoost)}));

    // Pause needs a child: a failed start is not paused.
    fake.clear_log();
    player.toggle_pause();
    EXPECT_FALSE(player.view().is_paused);
    EXPECT_TRUE(fake.log().empty());
}

// Runs the same pause and resume checks with and without the device markers, on the shared fake.
// The device adds a killall to every pause and resume, while the desktop only signals the child's
// group.
TEST_F(PlayerRules, PauseAndResumeSignalTheGroupAndCountWholeSeconds) {
    for (const bool device : {true, false}) {
        SCOPED_TRACE(device ? "device" : "desktop");
        auto player = player_on(device);
        player->play(make_track("t1"), "http://h/a", 0, false);
        // Only a device start leaves mixer-thread commands to wait out before the log is cleared.
        if (device) wait_for_mixer_threads(4);
        fake.clear_log();

        player->toggle_pause();
        EXPECT_TRUE(player->view().is_paused);
        EXPECT_EQ(player->view().paused_at, fake.now());
        std::vector<Call> expected{signalled(SIGSTOP, true)};
        if (device) expected.push_back({"killall", "-STOP", "ffmpeg", "aplay", "curl", "mpv", "ffplay"});
        EXPECT_EQ(fake.log(), expected);

        // A pause of 2.7 s counts 2 whole seconds, added to what earlier pauses held.
        fake.advance(milliseconds(2700));
        fake.clear_log();
        player->toggle_pause();
        EXPECT_FALSE(player->view().is_paused);
        EXPECT_FALSE(player->view().paused_at);
        EXPECT_EQ(player->view().paused_secs, 2u);
        expected = {signalled(SIGCONT, true)};
        if (device) expected.push_back({"killall", "-CONT", "ffmpeg", "aplay", "curl", "mpv", "ffplay"});
        EXPECT_EQ(fake.log(), expected);

        // 3999 ms adds 3, not 4: each pause is truncated on its own, so pauses of 2.7 s and 3.999
        // s count 5 where their 6.699 s sum would count 6.
        player->toggle_pause();
        fake.advance(milliseconds(3999));
        player->toggle_pause();
        EXPECT_EQ(player->view().paused_secs, 5u);

        // A clock that reads earlier than the pause's start adds nothing.
        player->toggle_pause();
        fake.advance(milliseconds(-10000));
        player->toggle_pause();
        EXPECT_EQ(player->view().paused_secs, 5u);
        // Puts the shared clock back before the next round, then releases the player; its release
        // commands are cleared from the log.
        fake.advance(milliseconds(10000));
        player.reset();
        fake.clear_log();
    }
}

TEST_F(PlayerRules, PauseNeedsAPlayingPlayer) {
    auto player = player_on(true);
    player->play(make_track("t1"), "http://h/a", 0, false);
    wait_for_mixer_threads(4);
    fake.end_child(0);
    player->poll();  // the child has ended: no longer playing, and no child to signal
    fake.clear_log();
    player->toggle_pause();
    EXPECT_FALSE(player->view().is_paused);
    EXPECT_TRUE(fake.log().empty());
}

// Each mix of device or desktop and child or no child runs on its own FakeSystem, so the release
// at the end of the scope is the only thing left in the log.
TEST_F(PlayerRules, StopSequenceAndReset) {
    for (const bool device : {true, false}) {
        for (const bool child : {true, false}) {
            SCOPED_TRACE(std::string(device ? "device" : "desktop") + (child ? " with a child" : " without"));
            FakeSystem system;
            if (!child) {
                // Without the shell and both desktop players every spawn fails, which gives the
                // no-child case on either platform.
                for (const char* program : {"/bin/sh", "ffplay", "mpv"}) system.remove(program);
            }
            {
                AudioPlayer player(settings_for(device), 50, system.tools, system.clock);
                // Two switches with nothing playing move BassBoost to Audiophile and then to
                // VocalClarity without a restart; the stop must keep this profile.
                player.next_eq_profile();
                player.next_eq_profile();
                player.play(make_track("t1"), "http://h/a", 5, true);
                if (device && child) {
                    ASSERT_TRUE(system.wait_for(speaker('0'), 4));  // the mixer thread is done
                }
                // Pause, seven seconds, resume, pause again: with a child this ends paused with 7
                // s counted, and without one each toggle is ignored.
                player.toggle_pause();
                system.advance(milliseconds(7000));
                player.toggle_pause();
                player.toggle_pause();
                ASSERT_EQ(player.has_child(), child);
                ASSERT_EQ(player.view().is_paused, child);
                const uint32_t paused_secs = child ? 7 : 0;
                ASSERT_EQ(player.view().paused_secs, paused_secs);
                system.clear_log();

                const auto before = system.now();
                player.stop();
                EXPECT_EQ(system.log(), stop_sequence(device, child));
                // 50 ms of sleeps on the device, and 30 more when a child is ended.
                EXPECT_EQ(system.now() - before, milliseconds((device ? 50 : 0) + (child ? 30 : 0)));

                const PlayerView& view = player.view();
                EXPECT_FALSE(view.is_playing || view.is_paused || view.is_preview || view.advance_pending);
                EXPECT_FALSE(view.current_track || view.expected_track_id || view.started_at || view.paused_at);
                EXPECT_FALSE(player.has_child());
                EXPECT_EQ(view.position_secs, 0u);
                EXPECT_EQ(view.start_offset_secs, 0u);
                // Kept: the last stream, the paused time, the volume and the profile.
                EXPECT_EQ(view.stream_url, "http://h/a");
                EXPECT_EQ(view.paused_secs, paused_secs);
                EXPECT_EQ(view.volume_percent, 50u);
                EXPECT_EQ(view.eq_profile, EqProfile::VocalClarity);

                // Stopping a stopped player runs the same commands again, without a child.
                system.clear_log();
                // A second stop still mutes twice and, on the device, sweeps again.
                player.stop();
                EXPECT_EQ(system.log(), stop_sequence(device, false));
                system.clear_log();
            }
            // The release at the end of the scope stops again and, on the device only, resumes keymon.
            auto expected = stop_sequence(device, false);
            if (device) expected.push_back({"killall", "-CONT", "keymon"});
            EXPECT_EQ(system.log(), expected);
        }
    }
}

// A desktop player, so no sweep follows: the stop is the child's end between two mutes.
TEST_F(PlayerRules, StopEndsAChildThatAlreadyEndedWithoutTheLastSignal) {
    auto player = player_on(false);
    player->play(make_track("t1"), "http://h/a", 0, false);
    // The child exits before the stop, and the player still holds it because no poll ran in
    // between.
    fake.end_child(0);
    fake.clear_log();
    player->stop();
    // Its exit is collected after the group signals, so the child itself is not signalled.
    EXPECT_EQ(fake.log(), (std::vector<Call>{speaker('1'), signalled(SIGTERM, true), slept(milliseconds(30)),
                                             signalled(SIGKILL, true), waited(), speaker('1')}));
}

// After keep_audio, releasing the player must leave the device pipeline running, and its child is
// never collected.
TEST_F(PlayerRules, ReleaseWithKeepAudioLeavesThePipelinePlaying) {
    auto player = player_on(true);
    player->play(make_track("t1"), "http://h/a", 0, false);
    wait_for_mixer_threads(4);
    player->keep_audio();
    EXPECT_TRUE(player->view().keep_audio);
    fake.clear_log();
    player.reset();
    EXPECT_TRUE(fake.log().empty());  // no command, no signal, no wait
    EXPECT_FALSE(fake.children().back().reaped);
}

// load_track sets a track without a stream, so switching profiles only cycles and logs; the third
// switch wraps back to BassBoost.
TEST_F(PlayerRules, EqualiserSwitchWithNothingPlayingOnlyCycles) {
    auto player = player_on(true);
    player->load_track(make_track("t1"));  // chosen, but no stream yet
    fake.clear_log();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(player->next_eq_profile(), EqProfile::Audiophile);
    EXPECT_EQ(player->next_eq_profile(), EqProfile::VocalClarity);
    EXPECT_EQ(player->next_eq_profile(), EqProfile::BassBoost);
    EXPECT_EQ(split_lines(::testing::internal::GetCapturedStderr()),
              (std::vector<std::string>{"[AudioPlayer] EQ Profile switched to: Audiophile",
                                        "[AudioPlayer] EQ Profile switched to: VocalClarity",
                                        "[AudioPlayer] EQ Profile switched to: BassBoost"}));
    EXPECT_TRUE(fake.log().empty());
    EXPECT_EQ(player->view().eq_profile, EqProfile::BassBoost);
}

// A preview paused 48 s in: switching the equaliser must end the old pipeline and start a new one
// at that position, with the pause cleared.
TEST_F(PlayerRules, EqualiserSwitchRestartsAPausedStreamAtItsPosition) {
    auto settings = settings_for(true);
    AudioPlayer player(settings, 40, fake.tools, fake.clock);
    const std::string url = "http://127.0.0.1:9/a";
    player.play(make_track("t1"), url, 0, true);
    wait_for_mixer_threads(4);
    fake.advance(milliseconds(46'000));
    player.poll();
    player.toggle_pause();
    fake.advance(milliseconds(4'000));
    player.toggle_pause();
    fake.advance(milliseconds(2'000));
    player.poll();
    player.toggle_pause();
    ASSERT_EQ(player.view().position_secs, 48u);  // 52 s since the start (the mixer thread slept too), 4 paused
    ASSERT_EQ(player.view().paused_secs, 4u);
    fake.clear_log();

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(player.next_eq_profile(), EqProfile::Audiophile);
    const auto lines = split_lines(::testing::internal::GetCapturedStderr());
    const std::string command = pipeline_command(url, 48, EqProfile::Audiophile, settings->ffmpeg_path);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[AudioPlayer] EQ Profile switched to: Audiophile");
    EXPECT_EQ(lines.back(), "[AudioPlayer] Spawning pipeline: " + command);
    // The restart logs the usual banner with the carried-over offset and the new profile, and the
    // preview flag is kept.
    EXPECT_THAT(lines, ::testing::Contains(
                           "[AudioPlayer] Playing 'Title t1' by 'Artist t1' (preview: true, offset: 48s, EQ: Audiophile)"));
    wait_for_mixer_threads(4);

    // The old child ends first; the new one starts at the position through the new chain.
    const auto log = fake.log();
    ASSERT_GE(log.size(), 7u);
    // The first entry is the stop's mute, so the five entries after it are the old child being
    // ended.
    EXPECT_EQ(std::vector<Call>(log.begin() + 1, log.begin() + 6), ended_child());
    EXPECT_THAT(log, ::testing::Contains(Call{"/bin/sh", "-c", command}));
    ASSERT_EQ(fake.children().size(), 2u);
    // The first pipeline's exit was collected by the wait in that sequence.
    EXPECT_TRUE(fake.children()[0].reaped);

    const PlayerView& view = player.view();
    EXPECT_TRUE(player.has_child());
    EXPECT_TRUE(view.is_playing);
    EXPECT_FALSE(view.is_paused);
    EXPECT_TRUE(view.is_preview);
    EXPECT_EQ(view.start_offset_secs, 48u);
    EXPECT_EQ(view.position_secs, 48u);
    // The new stream's paused time starts again at zero, and its start offset is the old position.
    EXPECT_EQ(view.paused_secs, 0u);
    EXPECT_EQ(view.current_track->id, "t1");
}

// A desktop start picks ffplay when the runner can run it, mpv otherwise, and no player when
// neither runs.
TEST_F(PlayerRules, DesktopPlayerChoice) {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        if (!c.ffplay) system.remove("ffplay");
        if (c.ffplay_probe_fails) {
            // Status 256 is the wait status for exit code 1. A probe that runs but fails still
            // selects ffplay, so only a missing program moves the choice to mpv.
            system.answer("ffplay", [](const Call&) -> Result<ProcessOutput> {
                ProcessOutput exit_1;
                exit_1.status = 256;
                return exit_1;
            });
        }
        if (!c.mpv) system.remove("mpv");
        AudioPlayer player(settings_for(false), 40, system.tools, system.clock);
        ::testing::internal::CaptureStderr();
        player.play(make_track("t1"), url, c.offset, false);
        EXPECT_EQ(split_lines(::testing::internal::GetCapturedStderr()).size(), 4u);  // nothing about the player

        // A desktop start runs no device tool: the stop's speaker writes, the probes, the player.
        std::vector<Call> expected{speaker('1'), speaker('1'), {"ffplay", "-version"}};
        // mpv is probed only when ffplay could not be run at all.
        if (!c.ffplay) expected.push_back({"mpv", "--version"});
        if (!c.expected.empty()) expected.push_back(c.expected);
        EXPECT_EQ(system.log(), expected);
        EXPECT_EQ(player.has_child(), !c.expected.empty());
        if (c.expected.empty()) continue;
        // A group of its own, ended with the program by a termination signal.
        EXPECT_TRUE(system.children().back().options.ends_with_program);
        EXPECT_EQ(system.children().back().options.stdout_mode, Stdio::Inherit);
    }
}

// A desktop player, so no mixer thread runs. Position is the offset plus whole elapsed seconds
// minus whole paused seconds, never below the offset.
TEST_F(PlayerRules, PollFollowsTheRunningChild) {
    auto player = player_on(false);
    player->play(make_track("t1"), "http://h/a", 95, false);
    fake.advance(milliseconds(4'200));
    player->poll();
    // 95 + 4 (4.2 s truncated) = 99.
    EXPECT_EQ(player->view().position_secs, 99u);
    // Paused: the position stands, and the paused whole seconds are not played.
    player->toggle_pause();
    fake.advance(milliseconds(3'500));
    player->poll();
    EXPECT_EQ(player->view().position_secs, 99u);
    player->toggle_pause();
    fake.advance(milliseconds(2'300));
    player->poll();
    EXPECT_EQ(player->view().paused_secs, 3u);
    EXPECT_EQ(player->view().position_secs, 102u);  // 10 s since the start, 3 of them paused
    // More paused than played (a clock that went back): never below the offset.
    fake.advance(milliseconds(-9'000));
    player->poll();
    // 1 s elapsed against 3 paused would fall below the offset, so the offset 95 holds.
    EXPECT_EQ(player->view().position_secs, 95u);
    fake.advance(milliseconds(-5'000));  // before the start
    player->poll();
    EXPECT_EQ(player->view().position_secs, 95u);
    EXPECT_TRUE(player->view().is_playing);
}

// Each case ends at its start position with no time passing, so elapsed equals the position. A
// preview targets 30 s and a track its duration, finished within 4 s: 26 of 30 and 236 of 240
// finish, while 25 and 235 do not. A zero or unknown duration gives target 0, where 15 s finish
// and 14 do not, and a target of 3 counts as finished even at 0.
TEST_F(PlayerRules, EndOfTrackTable) {
    struct Case {
        bool preview;
        std::optional<uint32_t> duration;
        uint32_t position;
        uint32_t target;
        bool finished;
    };
    const Case cases[] = {
        {true, 240, 26, 30, true},   {true, 240, 25, 30, false},   {false, 240, 236, 240, true},
        {false, 240, 235, 240, false}, {false, 0, 15, 0, true},    {false, 0, 14, 0, false},
        {false, std::nullopt, 15, 0, true}, {false, std::nullopt, 14, 0, false}, {false, 3, 0, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position));
        FakeSystem system;
        AudioPlayer player(settings_for(false), 40, system.tools, system.clock);
        player.play(make_track("1", c.duration), "http://h/a", c.position, c.preview);
        player.toggle_pause();  // ends paused: the flag goes too
        // The raw wait status 256 appears as-is in the exit line.
        system.end_child(256);
        ::testing::internal::CaptureStderr();
        player.poll();
        EXPECT_EQ(split_lines(::testing::internal::GetCapturedStderr()),
                  std::vector<std::string>{"[AudioPlayer] Pipeline exited (status: ExitStatus(unix_wait_status(256)), "
                                           "elapsed: " + std::to_string(c.position) + "s, target: " +
                                           std::to_string(c.target) + "s, finished: " +
                                           (c.finished ? "true" : "false") + ")"});
        const PlayerView& view = player.view();
        EXPECT_FALSE(player.has_child());
        EXPECT_FALSE(view.is_playing);
        EXPECT_FALSE(view.is_paused);
        EXPECT_EQ(view.advance_pending, c.finished);
        EXPECT_EQ(view.position_secs, c.position);
        EXPECT_TRUE(view.current_track);
        EXPECT_EQ(view.expected_track_id, "1");
        // take_advance returns the pending flag and clears it, so a finished track advances once.
        EXPECT_EQ(player.take_advance(), c.finished);
        EXPECT_FALSE(player.take_advance());  // consumed
    }
}

// From 40 %, up gives 45 (step 9, attenuation 20), and two downs give 40 and 35 (steps 8 and 7,
// attenuations 22 and 24), each applied with the display.
TEST_F(PlayerRules, VolumeKeysStepAndApplyWithTheDisplay) {
    auto player = player_on(true, 40);
    player->volume_key(true);
    EXPECT_EQ(player->view().volume_percent, 45u);
    EXPECT_EQ(fake.log(), volume_sequence("9", true, "20"));
    fake.clear_log();
    player->volume_key(false);
    player->volume_key(false);
    EXPECT_EQ(player->view().volume_percent, 35u);
    auto expected = volume_sequence("8", true, "22");
    append(expected, volume_sequence("7", true, "24"));
    EXPECT_EQ(fake.log(), expected);
}

// The expectations move one volume_step and multiply by 5, kept within 0 to 100. For example, 42
// is step 8, so up gives 45 and down gives 35; 250 is step 20, so down gives 95.
TEST(VolumeKeys, StepTable) {
    struct Case {
        uint32_t start;
        bool up;
        uint32_t expected;
    };
    const Case cases[] = {{100, true, 100}, {0, false, 0},   {40, true, 45}, {40, false, 35}, {42, true, 45},
                          {42, false, 35},  {95, true, 100}, {5, false, 0},  {0, true, 5},    {250, false, 95}};
    for (const auto& c : cases) {
        EXPECT_EQ(volume_after_key(c.start, c.up), c.expected) << c.start << (c.up ? " up" : " down");
    }
}

// Any percent below 5 is step 0 and gives the muted sequence, which has no attenuation.
TEST_F(PlayerRules, ApplyVolumeSequences) {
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
    auto settings = settings_for(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + (c.osd ? " with display" : ""));
        fake.clear_log();
        apply_volume(*settings, *fake.tools, c.percent, c.osd);
        EXPECT_EQ(fake.log(), volume_sequence(c.step, c.osd, c.attenuation));
    }
}

// The route is set through the firmware's system settings file and the speaker switch, with
// nothing else run.
TEST_F(PlayerRules, PrepareAudioRouteSequence) {
    prepare_audio_route(*settings_for(true), *fake.tools);
    EXPECT_EQ(fake.log(), route_sequence());
}

// Without both marker files the device helpers run nothing, whatever the volume or display flag.
TEST_F(PlayerRules, NothingRunsWithoutTheFramebufferDevice) {
    auto settings = settings_for(false);
    EXPECT_FALSE(on_device(*settings));
    prepare_audio_route(*settings, *fake.tools);
    apply_volume(*settings, *fake.tools, 50, true);
    apply_volume(*settings, *fake.tools, 0, true);
    EXPECT_TRUE(fake.log().empty());
}

// A desktop may have a framebuffer device; only the handheld also has the firmware's volume tool.
TEST_F(PlayerRules, OnTheDeviceOnlyWithTheFramebufferAndTheVolumeTool) {
    // settings_for(false) deletes both files first, so each case creates only the ones it names.
    struct Case {
        bool framebuffer;
        bool volume_tool;
        bool device;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                         Case{true, true, true}}) {
        SCOPED_TRACE(std::string("framebuffer ") + (c.framebuffer ? "yes" : "no") + ", volume tool " +
                     (c.volume_tool ? "yes" : "no"));
        auto settings = settings_for(false);
        if (c.framebuffer) test::write_text_file(settings->framebuffer_device, "");
        if (c.volume_tool) test::write_text_file(settings->volume_tool, "");
        EXPECT_EQ(on_device(*settings), c.device);
        fake.clear_log();
        prepare_audio_route(*settings, *fake.tools);
        apply_volume(*settings, *fake.tools, 50, true);
        EXPECT_EQ(fake.log().empty(), !c.device);
    }
}

}  // namespace
}  // namespace wavelark
