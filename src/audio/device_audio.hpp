#pragma once
// The handheld's sound path, driven through its firmware tools. Nothing here runs on a desktop.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/settings.hpp"

namespace wavelark {

// True when the framebuffer device exists, whatever the screen uses.
bool on_device(const Settings& settings);
// Runs a tool to completion: input from nothing, output discarded, exit status ignored. Returns
// whether the tool could be started at all.
bool run_quietly(const std::string& program, const std::vector<std::string>& args);
void mute_speaker(const Settings& settings);
void unmute_speaker(const Settings& settings);
void prepare_audio_route(const Settings& settings);
void apply_volume(const Settings& settings, uint32_t volume_percent, bool show_osd);

// The firmware's volume scale 0..20 for a volume in percent (0 means muted).
uint32_t volume_step(uint32_t volume_percent);
// Value of mixer control 3 for a step: 63 at step 0, else (20 - step) * 19 / 10.
uint32_t volume_attenuation(uint32_t step);

// Body of the detached thread started after each device stream start: re-applies the codec's
// mixer settings 250 ms later and unmutes the speaker.
void mixer_init_thread(std::shared_ptr<const Settings> settings);

}  // namespace wavelark
