#pragma once
// A temporary folder whose bin/ is the whole PATH while the object lives: the device tools
// (tinymix, killall, ps, sed, sh, aplay, curl, systemval, the volume script, ffmpeg) are small
// scripts that log their arguments, so that no test ever reaches a real killall or ps. A few
// harmless real programs (cat, sleep, grep, awk, touch) are linked in for the shell commands.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/settings.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace wavelark::test {

using Call = std::vector<std::string>;  // program name, then its arguments

// Process state letter from /proc (R, S, T, Z, ...), or none when the process is gone.
inline std::optional<char> process_state(pid_t pid) {
    const std::string stat = read_text_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
    return stat[close + 2];
}

inline bool process_ended(pid_t pid) {
    auto state = process_state(pid);
    return !state || *state == 'Z' || *state == 'X';
}

// Polls a condition for at most `limit`; returns its last value.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class AudioFakeTools {
    TempDir temp_;  // declared first: the folder outlives every member below

public:
    AudioFakeTools() {
        std::filesystem::create_directories(bin);
        write_text_file(log_path, "");

        for (const char* name : {"tinymix", "killall", "ps", "aplay", "curl", "systemval", "show_volume_msg.sh",
                                 "ffmpeg"}) {
            write_tool(name);
        }
        write_tool("sed", "exec " + real_program("sed") + " \"$@\"\n");
        write_tool("sh", "exec /bin/sh \"$@\"\n");
        for (const char* name : {"cat", "sleep", "grep", "awk", "touch"}) link_real(name);

        path_env_.emplace("PATH", bin);
    }

    AudioFakeTools(const AudioFakeTools&) = delete;
    AudioFakeTools& operator=(const AudioFakeTools&) = delete;

    // A script that logs "name<TAB>arg<TAB>arg..." as one line, then runs `body`.
    void write_tool(const std::string& name, const std::string& body = "") {
        const std::string path = bin + "/" + name;
        write_text_file(path, "#!/bin/sh\nIFS='\t'\nprintf '%s\\n' \"" + name + "\t$*\" >> '" + log_path + "'\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    // A tool that records its process id and then keeps running (until a signal ends it).
    void write_lasting_tool(const std::string& name) {
        write_tool(name, "echo $$ >> '" + pids_path + "'\nexec sleep 60\n");
    }

    void remove_tool(const std::string& name) { std::filesystem::remove(bin + "/" + name); }

    void link_real(const std::string& name) {
        std::filesystem::create_symlink(real_program(name), bin + "/" + name);
    }

    // True when PATH resolves the name to a program of this folder (and to nothing else).
    bool resolves_to_fake(const std::string& name) const {
        const char* path = ::getenv("PATH");
        return path && std::string(path) == bin && std::filesystem::exists(bin + "/" + name);
    }

    std::vector<Call> calls() const {
        std::vector<Call> result;
        std::istringstream in(read_text_file(log_path));
        std::string line;
        while (std::getline(in, line)) {
            Call call;
            std::size_t start = 0;
            while (true) {
                const auto tab = line.find('\t', start);
                call.push_back(line.substr(start, tab - start));
                if (tab == std::string::npos) break;
                start = tab + 1;
            }
            // A program run without arguments logs "name<TAB>"; drop the empty tail.
            if (call.size() == 2 && call[1].empty()) call.pop_back();
            result.push_back(std::move(call));
        }
        return result;
    }

    std::vector<Call> calls_of(const std::string& program) const {
        std::vector<Call> result;
        for (auto& call : calls()) {
            if (call.front() == program) result.push_back(call);
        }
        return result;
    }

    void clear_log() { write_text_file(log_path, ""); }

    std::vector<pid_t> recorded_pids() const {
        std::vector<pid_t> pids;
        std::istringstream in(read_text_file(pids_path));
        long pid = 0;
        while (in >> pid) pids.push_back(static_cast<pid_t>(pid));
        return pids;
    }

    // Settings whose device files and tools all live in this folder; `device` makes the
    // framebuffer device exist, so that the device commands run.
    std::shared_ptr<Settings> settings(bool device) const {
        auto s = std::make_shared<Settings>();
        s->framebuffer_device = dir + "/fb0";
        if (device) {
            write_text_file(s->framebuffer_device, "");
        } else {
            std::filesystem::remove(s->framebuffer_device);
        }
        s->system_settings_file = dir + "/system.json";
        s->volume_tool = bin + "/systemval";
        s->volume_osd_script = bin + "/show_volume_msg.sh";
        s->speaker_mute_switch = dir + "/mute";
        s->ffmpeg_path = bin + "/ffmpeg";
        s->shell_path = "/bin/sh";
        s->background_marker = dir + "/bg";
        return s;
    }

    const std::string dir = temp_.path();
    const std::string bin = dir + "/bin";
    const std::string log_path = dir + "/calls.log";
    const std::string pids_path = dir + "/pids";

private:
    static std::string real_program(const std::string& name) {
        for (const char* folder : {"/usr/bin/", "/bin/"}) {
            const std::string candidate = std::string(folder) + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        throw std::runtime_error("missing program " + name);
    }

    std::optional<ScopedEnv> path_env_;  // PATH leads to the fakes once they are written
};

}  // namespace wavelark::test
