#include "audio/audio_player.hpp"

#include <signal.h>

#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/device_audio.hpp"
#include "audio/pipeline_command.hpp"
#include "platform/os/log.hpp"
#include "platform/os/termination_signals.hpp"

namespace wavelark {
namespace {

using std::chrono::milliseconds;

const std::string kRule(50, '=');

// The end-of-track rule: a stream that exits within kEndSlackSecs of its length played to its end (a
// preview lasts kPreviewLengthSecs); without a known length, one that played longer than
// kMinFinishedSecsUnknownLength did.
constexpr uint32_t kPreviewLengthSecs = 30;
constexpr uint32_t kEndSlackSecs = 4;
constexpr uint32_t kMinFinishedSecsUnknownLength = 14;

// Whole seconds from `from` to `to`; 0 when the clock reads earlier than `from`.
uint32_t whole_seconds(MonotonicClock::Instant from, MonotonicClock::Instant to) {
    if (to <= from) return 0;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
}

}  // namespace

AudioPlayer::AudioPlayer(std::shared_ptr<const Settings> settings, uint32_t volume, std::shared_ptr<ToolRunner> tools,
                         std::shared_ptr<MonotonicClock> clock)
    : settings_(std::move(settings)), tools_(std::move(tools)), clock_(std::move(clock)) {
    view_.volume_percent = volume;
}

AudioPlayer::~AudioPlayer() { release(); }

// Starts ffplay, else mpv; the probe runs at every start because either may come and go. The
// player leads a group of its own, so pause and stop signal exactly its processes and never need a
// search by name; and since a Ctrl-C in the terminal then no longer reaches it, it is ended with
// the program when a termination signal ends the program.
std::unique_ptr<RunningChild> AudioPlayer::start_desktop_player(const std::string& url, uint32_t offset_secs) {
    std::vector<std::string> argv;
    if (run_quietly(*tools_, "ffplay", {"-version"})) {
        argv = ffplay_command(url, offset_secs);
    } else if (run_quietly(*tools_, "mpv", {"--version"})) {
        argv = mpv_command(url, offset_secs);
    } else {
        return nullptr;
    }
    SpawnOptions options;
    options.ends_with_program = true;
    auto child = tools_->spawn(argv, options);
    if (!child) return nullptr;
    return std::move(*child);
}

void AudioPlayer::start_mixer_thread() {
    try {
        std::thread(mixer_init_thread, settings_, tools_, clock_).detach();
    } catch (const std::system_error& error) {
        // The stream already plays with the route set before the start; only the late re-apply is lost.
        log_line(std::string("[AudioPlayer] Failed to start mixer thread: ") + error.what());
    }
}

// Ends the child and every process of its group (the device's shell and what it started, or the
// desktop player), then the child itself should it still be there, and reaps it.
void AudioPlayer::end_child(std::unique_ptr<RunningChild> child) {
    child->signal(SIGTERM, true);
    clock_->sleep_for(milliseconds(30));
    child->signal(SIGKILL, true);
    auto exited = child->try_wait();
    if (exited && !*exited) child->signal(SIGKILL);
    (void)child->wait();
    child->close_pipes();
}

// Player processes found by name: on the device these are a pipeline left playing by an earlier
// background-play run, or a part of the pipeline that outlived its shell. These searches reach every
// process of those names on the system, so they run on the device only.
void AudioPlayer::end_leftover_players_by_name() {
    clock_->sleep_for(milliseconds(20));
    run_quietly(*tools_, "killall", {"-15", "aplay", "ffmpeg"});
    clock_->sleep_for(milliseconds(30));
    run_quietly(*tools_, "killall", {"-9", "curl", "ffmpeg", "aplay", "mplayer", "mpv"});
    run_quietly(*tools_, "sh",
                {"-c",
                 "for pid in $(ps | grep -E 'ffmpeg|aplay' | grep -v grep | awk '{print $1}'); do kill -9 $pid "
                 "2>/dev/null; done"});
}

// Pause and resume reach the device pipeline's programs by name as well (SIGSTOP or SIGCONT).
void AudioPlayer::signal_players_by_name(const char* signal_option) {
    if (!on_device(*settings_)) return;
    run_quietly(*tools_, "killall", {signal_option, "ffmpeg", "aplay", "curl", "mpv", "ffplay"});
}

void AudioPlayer::play(Track track, const std::string& url, uint32_t offset_secs, bool preview) {
    stop();

    view_.expected_track_id = track.id;
    view_.current_track = std::move(track);
    view_.stream_url = url;
    view_.is_playing = true;
    view_.is_paused = false;
    view_.is_preview = preview;
    view_.advance_pending = false;
    view_.start_offset_secs = offset_secs;
    view_.position_secs = offset_secs;
    view_.paused_secs = 0;
    // Taken before the routing and volume commands, so their time counts as played.
    view_.started_at = clock_->now();
    view_.paused_at.reset();

    const Settings& settings = *settings_;
    prepare_audio_route(settings, *tools_);
    apply_volume(settings, *tools_, view_.volume_percent, false);

    const Track& current = *view_.current_track;
    log_line(kRule);
    log_line("[AudioPlayer] Playing '" + current.title + "' by '" + current.artist +
             "' (preview: " + (preview ? "true" : "false") + ", offset: " + std::to_string(offset_secs) +
             "s, EQ: " + std::string(eq_profile_name(view_.eq_profile)) + ")");
    log_line("[AudioPlayer] Stream: " + url);
    log_line(kRule);

    if (!on_device(settings)) {
        child_ = start_desktop_player(url, offset_secs);
        return;
    }

    const std::string command = pipeline_command(url, offset_secs, view_.eq_profile, settings.ffmpeg_path);
    log_line("[AudioPlayer] Spawning pipeline: " + command);
    SpawnOptions options;
    options.new_process_group = true;  // one signal to the group reaches curl, ffmpeg and aplay
    auto child = tools_->spawn({settings.shell_path, "-c", command}, options);
    if (!child) {
        log_line("[AudioPlayer] Failed to spawn pipeline: " + child.error().message);
        return;
    }
    child_ = std::move(*child);
    start_mixer_thread();
}

void AudioPlayer::load_track(Track track) {
    stop();
    view_.expected_track_id = track.id;
    view_.current_track = std::move(track);
}

void AudioPlayer::stop() {
    const Settings& settings = *settings_;
    mute_speaker(settings, *tools_);
    if (child_) end_child(std::move(child_));
    mute_speaker(settings, *tools_);
    if (on_device(settings)) end_leftover_players_by_name();

    view_.is_playing = false;
    view_.is_paused = false;
    view_.is_preview = false;
    view_.advance_pending = false;
    view_.current_track.reset();
    view_.expected_track_id.reset();
    view_.position_secs = 0;
    view_.started_at.reset();
    view_.paused_at.reset();
    view_.start_offset_secs = 0;
}

void AudioPlayer::toggle_pause() {
    if (!view_.is_playing || !child_) return;
    if (view_.is_paused) {
        child_->signal(SIGCONT, true);
        signal_players_by_name("-CONT");
        view_.is_paused = false;
        if (view_.paused_at) {
            view_.paused_secs += whole_seconds(*view_.paused_at, clock_->now());
            view_.paused_at.reset();
        }
    } else {
        child_->signal(SIGSTOP, true);
        signal_players_by_name("-STOP");
        view_.is_paused = true;
        view_.paused_at = clock_->now();
    }
}

EqProfile AudioPlayer::next_eq_profile() {
    view_.eq_profile = eq_profile_after(view_.eq_profile);
    log_line("[AudioPlayer] EQ Profile switched to: " + std::string(eq_profile_name(view_.eq_profile)));
    if (view_.is_playing && !view_.stream_url.empty() && view_.current_track) {
        const uint32_t position = view_.position_secs;
        play(clone_track(*view_.current_track), std::string(view_.stream_url), position, view_.is_preview);
    }
    return view_.eq_profile;
}

void AudioPlayer::volume_key(bool up) {
    view_.volume_percent = volume_after_key(view_.volume_percent, up);
    apply_volume(*settings_, *tools_, view_.volume_percent, true);
}

void AudioPlayer::poll() {
    if (!child_) return;
    auto exited = child_->try_wait();
    if (!exited) return;  // asked again next frame
    if (!*exited) {
        if (!view_.is_paused && view_.started_at) {
            const uint32_t played = whole_seconds(*view_.started_at, clock_->now());
            const uint32_t beyond_pauses = played > view_.paused_secs ? played - view_.paused_secs : 0;
            view_.position_secs = view_.start_offset_secs + beyond_pauses;
        }
        return;
    }
    uint32_t target = 0;
    if (view_.is_preview) {
        target = kPreviewLengthSecs;
    } else if (view_.current_track && view_.current_track->duration_secs) {
        target = *view_.current_track->duration_secs;
    }
    const uint32_t elapsed = view_.position_secs;
    const bool finished =
        target != 0 ? static_cast<uint32_t>(elapsed + kEndSlackSecs) >= target : elapsed > kMinFinishedSecsUnknownLength;
    log_line("[AudioPlayer] Pipeline exited (status: " + format_wait_status(**exited) +
             ", elapsed: " + std::to_string(elapsed) + "s, target: " + std::to_string(target) +
             "s, finished: " + (finished ? "true" : "false") + ")");
    child_.reset();
    view_.is_playing = false;
    view_.is_paused = false;
    // Without its instants the player's clock stands at the last position: the karaoke and the
    // progress stop there instead of running on without sound.
    view_.started_at.reset();
    view_.paused_at.reset();
    if (finished) view_.advance_pending = true;
}

bool AudioPlayer::take_advance() {
    const bool due = view_.advance_pending;
    view_.advance_pending = false;
    return due;
}

void AudioPlayer::keep_audio() { view_.keep_audio = true; }

void AudioPlayer::release() {
    if (!settings_) return;
    if (!view_.keep_audio) {
        stop();
        if (on_device(*settings_)) run_quietly(*tools_, "killall", {"-CONT", "keymon"});
    }
    // With keep_audio the pipeline goes on playing after the program ends: its handle is only closed,
    // and a termination signal to the program no longer ends it.
    if (child_) {
        forget_group_on_termination(child_->pid());
        child_->close_pipes();
    }
}

}  // namespace wavelark
