#pragma once
// The command lines that play a stream: the device's shell pipeline (curl, ffmpeg with the
// equaliser chain, aplay) and the argument lists of the desktop players.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/eq_profile.hpp"

namespace wavelark {

// Plays raw 48 kHz 16-bit stereo PCM from standard input, trying the codec's devices in turn and
// starting over every 0.1 s until one aplay succeeds.
inline constexpr std::string_view kOutputStage =
    "(while true; do aplay -D PlaybackHpoutSpeaker -q -t raw -f S16_LE -r 48000 -c 2 --buffer-time=80000 "
    "--period-time=20000 - 2>/dev/null || aplay -D PlaybackDmix -q -t raw -f S16_LE -r 48000 -c 2 - 2>/dev/null "
    "|| aplay -D default -q -t raw -f S16_LE -r 48000 -c 2 - 2>/dev/null || aplay -q -t raw -f S16_LE -r 48000 "
    "-c 2 - 2>/dev/null; ret=$?; [ $ret -eq 0 ] && break; sleep 0.1; done)";

// True for "http://" and "https://" URLs (lower case only): those are fetched by curl.
bool is_network_stream(std::string_view url);

// One line of shell text; the URL (and a non-standard ffmpeg path) is quoted for the shell.
std::string pipeline_command(std::string_view url, uint32_t offset_secs, EqProfile profile,
                             std::string_view ffmpeg_path = "/usr/bin/ffmpeg");

// Argument lists (program name first) of the desktop players.
std::vector<std::string> ffplay_command(const std::string& url, uint32_t offset_secs);
std::vector<std::string> mpv_command(const std::string& url, uint32_t offset_secs);

}  // namespace wavelark
