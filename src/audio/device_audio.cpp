#include "audio/device_audio.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "audio/shell_quote.hpp"
#include "platform/process.hpp"

namespace wavelark {
namespace {

struct MixerSetting {
    const char* control;
    std::vector<std::string> values;
};

void set_control(const std::string& control, const std::vector<std::string>& values) {
    std::vector<std::string> args{"set", control};
    args.insert(args.end(), values.begin(), values.end());
    run_quietly("tinymix", args);
}

void set_controls(const std::vector<MixerSetting>& settings) {
    for (const auto& s : settings) set_control(s.control, s.values);
}

void write_speaker_switch(const Settings& settings, char value) {
    run_quietly("sh", {"-c", std::string("echo ") + value + " > " + shell_word(settings.speaker_mute_switch) +
                                 " 2>/dev/null || true"});
}

}  // namespace

bool on_device(const Settings& settings) {
    struct stat st;
    return ::stat(settings.framebuffer_device.c_str(), &st) == 0;
}

bool run_quietly(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv).has_value();
}

void mute_speaker(const Settings& settings) { write_speaker_switch(settings, '1'); }

void unmute_speaker(const Settings& settings) { write_speaker_switch(settings, '0'); }

void prepare_audio_route(const Settings& settings) {
    if (!on_device(settings)) return;
    // The firmware's key monitor would fight over the volume keys; it stays held until a clean exit.
    run_quietly("killall", {"-STOP", "keymon"});
    // Edited as text, so that the firmware's own formatting of the file is kept.
    run_quietly("sed", {"-i", "s/\"mute\":[[:space:]]*1/\"mute\": 0/g", settings.system_settings_file});
    unmute_speaker(settings);
    set_controls({
        {"LINEOUT Output Select", {"1"}},
        {"LINEOUT volume", {"31"}},
        {"DAC volume", {"255", "255"}},
        {"Headphone Volume", {"0"}},
        {"Headphone Switch", {"1"}},
        {"HpSpeaker Switch", {"1"}},
        {"LINEOUT Switch", {"1"}},
        {"Soft Volume Master", {"255", "255"}},
        {"digital volume", {"0"}},
    });
}

uint32_t volume_step(uint32_t volume_percent) {
    const uint64_t step = (uint64_t{volume_percent} * 20 + 5) / 100;
    return static_cast<uint32_t>(std::min<uint64_t>(step, 20));
}

uint32_t volume_attenuation(uint32_t step) {
    if (step == 0) return 63;
    return (20 - std::min<uint32_t>(step, 20)) * 19 / 10;
}

void apply_volume(const Settings& settings, uint32_t volume_percent, bool show_osd) {
    if (!on_device(settings)) return;
    const uint32_t step = volume_step(volume_percent);
    const std::string step_text = std::to_string(step);
    run_quietly(settings.volume_tool, {"vol", step_text});
    if (show_osd) run_quietly(settings.volume_osd_script, {step_text});
    if (step == 0) {
        set_control("3", {"63"});
        set_control("9", {"7"});
        mute_speaker(settings);
        return;
    }
    unmute_speaker(settings);
    if (on_device(settings)) {
        set_controls({
            {"14", {"1"}},
            {"15", {"1"}},
            {"10", {"1"}},
            {"6", {"31"}},
            {"9", {"0"}},
            {"13", {"1"}},
        });
        unmute_speaker(settings);
    }
    set_controls({
        {"3", {std::to_string(volume_attenuation(step))}},
        {"9", {"0"}},
        {"6", {"31"}},
        {"7", {"255", "255"}},
        {"16", {"255", "255"}},
    });
}

void mixer_init_thread(std::shared_ptr<const Settings> settings) {
    // The codec resets some controls when a stream opens; set them again once the pipeline runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    set_controls({
        {"DAC volume", {"255", "255"}},
        {"LINEOUT volume", {"31"}},
        {"Headphone Volume", {"0"}},
        {"LINEOUT Output Select", {"1"}},
        {"Headphone Switch", {"1"}},
        {"HpSpeaker Switch", {"1"}},
        {"LINEOUT Switch", {"1"}},
        {"Soft Volume Master", {"255", "255"}},
        {"digital volume", {"0"}},
    });
    unmute_speaker(*settings);
}

}  // namespace wavelark
