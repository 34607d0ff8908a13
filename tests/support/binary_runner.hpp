#pragma once
// Runs the real wavelark binary in a shell with a given environment, working folder and input.
#include <sys/wait.h>

#include <string>

#include "platform/os/process.hpp"
#include "support/stuck_child.hpp"
#include "support/test_paths.hpp"

namespace wavelark::test {

struct BinaryRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// `env` is a list of NAME=value words placed before the command; `input` is a shell redirection or
// pipeline source (for example "< /dev/null" or "printf 'u' |"). PATH leads nowhere, so the player's
// stop sequence (killall and ps by name) can never reach processes this test did not start.
inline BinaryRun run_binary(const std::string& cwd, const std::string& env, const std::string& args,
                            const std::string& input_prefix = "", const std::string& input_suffix = "< /dev/null",
                            std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const std::string command = "cd " + shell_quote(cwd) + " && " + input_prefix + " env -u DISPLAY -u WAYLAND_DISPLAY PATH=/nonexistent/wavelark-test-bin " +
                                env + " " + shell_quote(program_under_test()) + " " + args + " " + input_suffix;
    auto result = run_process_unless_stuck({"/bin/sh", "-c", command}, timeout);
    BinaryRun run;
    if (!result) return run;
    run.out = result->out;
    run.err = result->err;
    run.exit_code = WIFEXITED(result->status) ? WEXITSTATUS(result->status) : -1;
    return run;
}

}  // namespace wavelark::test
