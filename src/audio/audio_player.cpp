#include "audio/audio_player.hpp"

#include <signal.h>

#include <string>
#include <system_error>
#include <thread>

#include "audio/device_audio.hpp"
#include "audio/pipeline_command.hpp"
#include "platform/log.hpp"
#include "platform/termination_signals.hpp"

namespace wavelark {
namespace {

using std::chrono::milliseconds;

const std::string kRule(50, '=');

void pause_for(milliseconds duration) { std::this_thread::sleep_for(duration); }

// Starts ffplay, else mpv; the probe runs at every start because either may come and go. The
// player leads a group of its own, so pause and stop signal exactly its processes and never need a
// search by name; and since a Ctrl-C in the terminal then no longer reaches it, it is ended with
// the program when a termination signal ends the program.
std::optional<ChildProcess> start_desktop_player(const std::string& url, uint32_t offset_secs) {
    std::vector<std::string> argv;
    if (run_quietly("ffplay", {"-version"})) {
        argv = ffplay_command(url, offset_secs);
    } else if (run_quietly("mpv", {"--version"})) {
        argv = mpv_command(url, offset_secs);
    } else {
        return std::nullopt;
    }
    SpawnOptions options;
    options.ends_with_program = true;
    auto child = spawn_process(argv, options);
    if (!child) return std::nullopt;
    return std::move(*child);
}

void start_mixer_thread(const std::shared_ptr<const Settings>& settings) {
    try {
        std::thread(mixer_init_thread, settings).detach();
    } catch (const std::system_error& error) {
        // The stream already plays with the route set before the start; only the late re-apply is lost.
        log_line(std::string("[AudioPlayer] Failed to start mixer thread: ") + error.what());
    }
}

// Ends the child and every process of its group (the device's shell and what it started, or the
// desktop player), then the child itself should it still be there, and reaps it.
void end_child(ChildProcess child) {
    child.signal(SIGTERM, true);
    pause_for(milliseconds(30));
    child.signal(SIGKILL, true);
    auto exited = child.try_wait();
    if (exited && !*exited) child.signal(SIGKILL);
    (void)child.wait();
    child.close_pipes();
}

// Player processes found by name: on the device these are a pipeline left playing by an earlier
// background-play run, or a part of the pipeline that outlived its shell. These searches reach every
// process of those names on the system, so they run on the device only.
void end_leftover_players_by_name() {
    pause_for(milliseconds(20));
    run_quietly("killall", {"-15", "aplay", "ffmpeg"});
    pause_for(milliseconds(30));
    run_quietly("killall", {"-9", "curl", "ffmpeg", "aplay", "mplayer", "mpv"});
    run_quietly("sh", {"-c",
                       "for pid in $(ps | grep -E 'ffmpeg|aplay' | grep -v grep | awk '{print $1}'); do kill -9 $pid "
                       "2>/dev/null; done"});
}

// Pause and resume reach the device pipeline's programs by name as well (SIGSTOP or SIGCONT).
void signal_players_by_name(const Settings& settings, const char* signal_option) {
    if (!on_device(settings)) return;
    run_quietly("killall", {signal_option, "ffmpeg", "aplay", "curl", "mpv", "ffplay"});
}

}  // namespace

AudioPlayer::~AudioPlayer() { release_audio_player(*this); }

void play_stream(AudioPlayer& player, Track track, const std::string& url, uint32_t offset_secs, bool preview) {
    stop_audio(player);

    player.expected_track_id = track.id;
    player.current_track = std::move(track);
    player.stream_url = url;
    player.is_playing = true;
    player.is_paused = false;
    player.is_preview = preview;
    player.advance_pending = false;
    player.start_offset_secs = offset_secs;
    player.position_secs = offset_secs;
    player.paused_secs = 0;
    // Taken before the routing and volume commands, so their time counts as played.
    player.started_at = std::chrono::steady_clock::now();
    player.paused_at.reset();

    const Settings& settings = *player.settings;
    prepare_audio_route(settings);
    apply_volume(settings, player.volume_percent, false);

    const Track& current = *player.current_track;
    log_line(kRule);
    log_line("[AudioPlayer] Playing '" + current.title + "' by '" + current.artist +
             "' (preview: " + (preview ? "true" : "false") + ", offset: " + std::to_string(offset_secs) +
             "s, EQ: " + std::string(eq_profile_name(player.eq_profile)) + ")");
    log_line("[AudioPlayer] Stream: " + url);
    log_line(kRule);

    if (!on_device(settings)) {
        player.child = start_desktop_player(url, offset_secs);
        return;
    }

    const std::string command = pipeline_command(url, offset_secs, player.eq_profile, settings.ffmpeg_path);
    log_line("[AudioPlayer] Spawning pipeline: " + command);
    SpawnOptions options;
    options.new_process_group = true;  // one signal to the group reaches curl, ffmpeg and aplay
    auto child = spawn_process({settings.shell_path, "-c", command}, options);
    if (!child) {
        log_line("[AudioPlayer] Failed to spawn pipeline: " + child.error().message);
        return;
    }
    player.child = std::move(*child);
    start_mixer_thread(player.settings);
}

void stop_audio(AudioPlayer& player) {
    const Settings& settings = *player.settings;
    mute_speaker(settings);
    if (player.child) {
        ChildProcess child = std::move(*player.child);
        player.child.reset();
        end_child(std::move(child));
    }
    mute_speaker(settings);
    if (on_device(settings)) end_leftover_players_by_name();

    player.is_playing = false;
    player.is_paused = false;
    player.is_preview = false;
    player.advance_pending = false;
    player.current_track.reset();
    player.expected_track_id.reset();
    player.position_secs = 0;
    player.started_at.reset();
    player.paused_at.reset();
    player.start_offset_secs = 0;
}

void toggle_pause(AudioPlayer& player) {
    if (!player.is_playing || !player.child) return;
    if (player.is_paused) {
        player.child->signal(SIGCONT, true);
        signal_players_by_name(*player.settings, "-CONT");
        player.is_paused = false;
        if (player.paused_at) {
            const auto now = std::chrono::steady_clock::now();
            if (now > *player.paused_at) {
                const auto held = std::chrono::duration_cast<std::chrono::seconds>(now - *player.paused_at).count();
                player.paused_secs += static_cast<uint32_t>(held);
            }
            player.paused_at.reset();
        }
    } else {
        player.child->signal(SIGSTOP, true);
        signal_players_by_name(*player.settings, "-STOP");
        player.is_paused = true;
        player.paused_at = std::chrono::steady_clock::now();
    }
}

EqProfile next_eq_profile(AudioPlayer& player) {
    player.eq_profile = eq_profile_after(player.eq_profile);
    log_line("[AudioPlayer] EQ Profile switched to: " + std::string(eq_profile_name(player.eq_profile)));
    if (player.is_playing && !player.stream_url.empty() && player.current_track) {
        const uint32_t position = player.position_secs;
        play_stream(player, clone_track(*player.current_track), std::string(player.stream_url), position,
                    player.is_preview);
    }
    return player.eq_profile;
}

void release_audio_player(AudioPlayer& player) {
    if (!player.settings) return;
    if (!player.keep_audio) {
        stop_audio(player);
        if (on_device(*player.settings)) run_quietly("killall", {"-CONT", "keymon"});
    }
    // With keep_audio the pipeline goes on playing after the program ends: its handle is only closed,
    // and a termination signal to the program no longer ends it.
    if (player.child) {
        forget_group_on_termination(player.child->pid());
        player.child->close_pipes();
    }
}

}  // namespace wavelark
