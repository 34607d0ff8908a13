#pragma once
// The player through which the application makes sound: the one outside process that plays the
// current stream, and the track, position, pause and equaliser state the screens show. It owns
// its rules: start, the per-frame check of the child, pause and resume, the equaliser switch,
// the volume keys, stop and release. Owned and operated only by the main task; everyone else
// reads its view.
#include <cstdint>
#include <memory>
#include <string>

#include "audio/eq_profile.hpp"
#include "audio/player_view.hpp"
#include "platform/os/clock.hpp"
#include "platform/os/process.hpp"
#include "platform/os/settings.hpp"
#include "platform/os/tool_runner.hpp"
#include "records/track.hpp"

namespace wavelark {

class AudioPlayer {
public:
    using Instant = PlayerView::Instant;

    // The tools and the clock are handed in: the program's own, or a test's.
    AudioPlayer(std::shared_ptr<const Settings> settings, uint32_t volume, std::shared_ptr<ToolRunner> tools,
                std::shared_ptr<MonotonicClock> clock);
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;
    ~AudioPlayer();  // release()

    const PlayerView& view() const { return view_; }
    bool has_child() const { return child_ != nullptr; }

    // Stops what plays and starts the stream for the track, `offset_secs` into it.
    void play(Track track, const std::string& url, uint32_t offset_secs, bool preview);
    // Stops what plays and holds the chosen track while its stream is looked up: a stream ready
    // for any other track is then stale.
    void load_track(Track track);
    // Ends the child, if any, and on the device every leftover player process, and clears the
    // track state. On the device the leftovers are found by name ("killall", "ps"), so there this
    // reaches every curl, ffmpeg, aplay, mplayer and mpv of the system, and pause and resume reach
    // those names too. On a desktop only the player's own group is signalled.
    void stop();
    void toggle_pause();
    // The next profile; a playing or paused stream restarts through it at its position.
    EqProfile next_eq_profile();
    // One step of the volume keys, applied with the on-screen display.
    void volume_key(bool up);
    // The per-frame check of the child, without waiting: the position while it runs, and the
    // end-of-track test once it has exited.
    void poll();
    // True once after a track ended normally: the next list entry is due.
    bool take_advance();
    // Background play: the pipeline goes on playing after the program ends.
    void keep_audio();
    // Runs once when the player is destroyed: stops the audio unless the audio is kept, lets
    // keymon run again.
    void release();

private:
    void end_leftover_players_by_name();
    void signal_players_by_name(const char* signal_option);
    void end_child(std::unique_ptr<RunningChild> child);
    std::unique_ptr<RunningChild> start_desktop_player(const std::string& url, uint32_t offset_secs);
    void start_mixer_thread();

    std::shared_ptr<const Settings> settings_;
    std::shared_ptr<ToolRunner> tools_;
    std::shared_ptr<MonotonicClock> clock_;
    PlayerView view_;
    std::unique_ptr<RunningChild> child_;
};

}  // namespace wavelark
