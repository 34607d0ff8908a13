#include "audio/device_audio.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/os/shell_quote.hpp"

namespace wavelark {
namespace {

// A mixer control and its value; a stereo control takes the value twice, once per channel.
struct MixerSetting {
    std::string_view control;
    std::string_view value;
    bool stereo = false;
};

// The codec's named controls as the speaker route needs them, in the order the route sets them.
constexpr std::array<MixerSetting, 9> kNamedControls{{
    {"LINEOUT Output Select", "1"},
    {"LINEOUT volume", "31"},
    {"DAC volume", "255", true},
    {"Headphone Volume", "0"},
    {"Headphone Switch", "1"},
    {"HpSpeaker Switch", "1"},
    {"LINEOUT Switch", "1"},
    {"Soft Volume Master", "255", true},
    {"digital volume", "0"},
}};
// The mixer thread sets the same controls with the volumes first.
constexpr std::array<size_t, 9> kMixerThreadOrder{2, 1, 3, 0, 4, 5, 6, 7, 8};

// The numbered controls of the speaker routing and of the level (control 3 comes first, from the
// volume) that every audible volume sets.
constexpr std::array<MixerSetting, 6> kSpeakerRouting{{
    {"14", "1"}, {"15", "1"}, {"10", "1"}, {"6", "31"}, {"9", "0"}, {"13", "1"},
}};
constexpr std::array<MixerSetting, 4> kLevelAfterAttenuation{{
    {"9", "0"}, {"6", "31"}, {"7", "255", true}, {"16", "255", true},
}};

void set_control(ToolRunner& tools, const MixerSetting& setting) {
    std::vector<std::string> args{"set", std::string(setting.control), std::string(setting.value)};
    if (setting.stereo) args.emplace_back(setting.value);
    run_quietly(tools, "tinymix", args);
}

template <size_t N>
void set_controls(ToolRunner& tools, const std::array<MixerSetting, N>& settings) {
    for (const auto& setting : settings) set_control(tools, setting);
}

void write_speaker_switch(const Settings& settings, ToolRunner& tools, char value) {
    run_quietly(tools, "sh", {"-c", std::string("echo ") + value + " > " + shell_word(settings.speaker_mute_switch) +
                                        " 2>/dev/null || true"});
}

}  // namespace

bool on_device(const Settings& settings) {
    struct stat st;
    return ::stat(settings.framebuffer_device.c_str(), &st) == 0 && ::stat(settings.volume_tool.c_str(), &st) == 0;
}

void mute_speaker(const Settings& settings, ToolRunner& tools) { write_speaker_switch(settings, tools, '1'); }

void unmute_speaker(const Settings& settings, ToolRunner& tools) { write_speaker_switch(settings, tools, '0'); }

void prepare_audio_route(const Settings& settings, ToolRunner& tools) {
    if (!on_device(settings)) return;
    // The firmware's key monitor would fight over the volume keys; it stays held until a clean exit.
    run_quietly(tools, "killall", {"-STOP", "keymon"});
    // Edited as text, so that the firmware's own formatting of the file is kept.
    run_quietly(tools, "sed", {"-i", "s/\"mute\":[[:space:]]*1/\"mute\": 0/g", settings.system_settings_file});
    unmute_speaker(settings, tools);
    set_controls(tools, kNamedControls);
}

uint32_t volume_step(uint32_t volume_percent) {
    const uint64_t step = (uint64_t{volume_percent} * 20 + 5) / 100;
    return static_cast<uint32_t>(std::min<uint64_t>(step, 20));
}

uint32_t volume_after_key(uint32_t volume_percent, bool up) {
    const uint32_t step = volume_step(volume_percent);
    if (up) return (std::min<uint32_t>(step, 19) + 1) * 5;
    return step > 0 ? (step - 1) * 5 : 0;
}

uint32_t volume_attenuation(uint32_t step) {
    if (step == 0) return 63;
    return (20 - std::min<uint32_t>(step, 20)) * 19 / 10;
}

void apply_volume(const Settings& settings, ToolRunner& tools, uint32_t volume_percent, bool show_osd) {
    if (!on_device(settings)) return;
    const uint32_t step = volume_step(volume_percent);
    const std::string step_text = std::to_string(step);
    run_quietly(tools, settings.volume_tool, {"vol", step_text});
    if (show_osd) run_quietly(tools, settings.volume_osd_script, {step_text});
    if (step == 0) {
        set_control(tools, {"3", "63"});
        set_control(tools, {"9", "7"});
        mute_speaker(settings, tools);
        return;
    }
    unmute_speaker(settings, tools);
    if (on_device(settings)) {
        set_controls(tools, kSpeakerRouting);
        unmute_speaker(settings, tools);
    }
    const std::string attenuation = std::to_string(volume_attenuation(step));
    set_control(tools, {"3", attenuation});
    set_controls(tools, kLevelAfterAttenuation);
}

void mixer_init_thread(std::shared_ptr<const Settings> settings, std::shared_ptr<ToolRunner> tools,
                       std::shared_ptr<MonotonicClock> clock) {
    // The codec resets some controls when a stream opens; set them again once the pipeline runs.
    clock->sleep_for(std::chrono::milliseconds(250));
    for (const size_t index : kMixerThreadOrder) set_control(*tools, kNamedControls[index]);
    unmute_speaker(*settings, *tools);
}

}  // namespace wavelark
