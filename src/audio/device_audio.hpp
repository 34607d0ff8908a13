#pragma once
// The handheld's sound path, driven through its firmware tools. Nothing here runs on a desktop.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/settings.hpp"

namespace wavelark {

// True when the framebuffer device exists, whatever the screen uses.
bool on_device(const Settings& settings);
// Runs a tool to completion: input from nothing, output discarded, start failure and status ignored.
void run_quietly(const std::string& program, const std::vector<std::string>& args);
void mute_speaker(const Settings& settings);
void unmute_speaker(const Settings& settings);
void prepare_audio_route(const Settings& settings);
void apply_volume(const Settings& settings, uint32_t volume_percent, bool show_osd);

}  // namespace wavelark
