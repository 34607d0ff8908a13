#pragma once
// The handheld's sound path, driven through its firmware tools. Nothing here runs on a desktop.
// The tools are started through the runner handed in (platform/os/tool_runner.hpp).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/clock.hpp"
#include "platform/os/settings.hpp"
#include "platform/os/tool_runner.hpp"

namespace wavelark {

// True on the handheld: the framebuffer device exists and so does the firmware's volume tool,
// whatever the screen uses. Most desktops have a framebuffer device too; none has the volume tool.
bool on_device(const Settings& settings);
void mute_speaker(const Settings& settings, ToolRunner& tools);
void unmute_speaker(const Settings& settings, ToolRunner& tools);
void prepare_audio_route(const Settings& settings, ToolRunner& tools);
void apply_volume(const Settings& settings, ToolRunner& tools, uint32_t volume_percent, bool show_osd);

// The firmware's volume scale 0..20 for a volume in percent (0 means muted).
uint32_t volume_step(uint32_t volume_percent);
// The volume in percent one volume key press up or down from `volume_percent`: one step of the
// scale, never past 100 or below 0.
uint32_t volume_after_key(uint32_t volume_percent, bool up);
// Value of mixer control 3 for a step: 63 at step 0, else (20 - step) * 19 / 10.
uint32_t volume_attenuation(uint32_t step);

// Body of the detached thread started after each device stream start: re-applies the codec's
// mixer settings 250 ms later and unmutes the speaker.
void mixer_init_thread(std::shared_ptr<const Settings> settings, std::shared_ptr<ToolRunner> tools,
                       std::shared_ptr<MonotonicClock> clock);

}  // namespace wavelark
