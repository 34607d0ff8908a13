// Interim device layer: the audio issue completes the firmware tool calls.
#include "audio/device_audio.hpp"

#include "platform/files.hpp"
#include "platform/process.hpp"

namespace wavelark {

bool on_device(const Settings& settings) { return path_exists(settings.framebuffer_device); }

void run_quietly(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    (void)run_process(argv);
}

void mute_speaker(const Settings&) {}
void unmute_speaker(const Settings&) {}
void prepare_audio_route(const Settings&) {}
void apply_volume(const Settings&, uint32_t, bool) {}

}  // namespace wavelark
