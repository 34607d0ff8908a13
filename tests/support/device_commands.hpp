#pragma once
// The device's tool runs as the player makes them, by argument list and in order: the speaker
// switch, the route, the volume and the mixer thread's controls. Shared by the tests that record
// them through a fake runner and those that record them through stand-in programs.
#include <cstddef>
#include <string>
#include <vector>

namespace wavelark::test {

using Call = std::vector<std::string>;  // program name, then its arguments

inline Call tinymix(std::vector<std::string> control_and_values) {
    Call call{"tinymix", "set"};
    call.insert(call.end(), control_and_values.begin(), control_and_values.end());
    return call;
}

inline void append(std::vector<Call>& to, const std::vector<Call>& calls) { to.insert(to.end(), calls.begin(), calls.end()); }

inline const std::vector<Call> kNamedControls = {
    tinymix({"LINEOUT Output Select", "1"}), tinymix({"LINEOUT volume", "31"}),
    tinymix({"DAC volume", "255", "255"}),   tinymix({"Headphone Volume", "0"}),
    tinymix({"Headphone Switch", "1"}),      tinymix({"HpSpeaker Switch", "1"}),
    tinymix({"LINEOUT Switch", "1"}),        tinymix({"Soft Volume Master", "255", "255"}),
    tinymix({"digital volume", "0"}),
};

inline const std::string kSweep =
    "for pid in $(ps | grep -E 'ffmpeg|aplay' | grep -v grep | awk '{print $1}'); do kill -9 $pid 2>/dev/null; done";

inline Call speaker_switch(const std::string& mute_switch, char value) {
    return {"sh", "-c", std::string("echo ") + value + " > " + mute_switch + " 2>/dev/null || true"};
}

// The leftover players ended by name, after the stop's two mutes.
inline std::vector<Call> killall_sweep() {
    return {{"killall", "-15", "aplay", "ffmpeg"},
            {"killall", "-9", "curl", "ffmpeg", "aplay", "mplayer", "mpv"},
            {"sh", "-c", kSweep}};
}

inline std::vector<Call> route_commands(const std::string& system_settings_file, const std::string& mute_switch) {
    std::vector<Call> calls{{"killall", "-STOP", "keymon"},
                            {"sed", "-i", R"(s/"mute":[[:space:]]*1/"mute": 0/g)", system_settings_file},
                            speaker_switch(mute_switch, '0')};
    append(calls, kNamedControls);
    return calls;
}

// An empty attenuation: step 0, muted.
inline std::vector<Call> volume_commands(const std::string& volume_tool, const std::string& osd_script,
                                         const std::string& mute_switch, const std::string& step, bool osd,
                                         const std::string& attenuation) {
    std::vector<Call> calls{{volume_tool, "vol", step}};
    if (osd) calls.push_back({osd_script, step});
    if (attenuation.empty()) {
        append(calls, {tinymix({"3", "63"}), tinymix({"9", "7"}), speaker_switch(mute_switch, '1')});
        return calls;
    }
    calls.push_back(speaker_switch(mute_switch, '0'));
    append(calls, {tinymix({"14", "1"}), tinymix({"15", "1"}), tinymix({"10", "1"}), tinymix({"6", "31"}),
                   tinymix({"9", "0"}), tinymix({"13", "1"})});
    calls.push_back(speaker_switch(mute_switch, '0'));
    append(calls, {tinymix({"3", attenuation}), tinymix({"9", "0"}), tinymix({"6", "31"}),
                   tinymix({"7", "255", "255"}), tinymix({"16", "255", "255"})});
    return calls;
}

// The mixer thread's controls after its 250 ms sleep, then its unmute.
inline std::vector<Call> mixer_thread_commands(const std::string& mute_switch) {
    std::vector<Call> calls;
    for (const size_t index : {2, 1, 3, 0, 4, 5, 6, 7, 8}) calls.push_back(kNamedControls[index]);
    calls.push_back(speaker_switch(mute_switch, '0'));
    return calls;
}

}  // namespace wavelark::test
