// scripts/run.sh without a display: it runs the real player headless and names the picture that
// run saved, and only that one. The script runs from a copy of the checkout in which set-up and
// build do nothing and build-run/wavelark is the program under test.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "platform/os/files.hpp"
#include "support/binary_runner.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/text_files.hpp"

namespace wavelark {
namespace {

namespace fs = std::filesystem;
using test::shell_quote;
using test::TempDir;

class RunScriptCheckout {
public:
    RunScriptCheckout() {
        fs::create_directories(root_ / "scripts");
        fs::create_directories(root_ / "build-run");
        fs::create_directories(bin_);
        fs::copy_file(test::source_dir() / "scripts" / "run.sh", root_ / "scripts" / "run.sh");
        test::write_text_file(root_ / "scripts" / "bootstrap.sh", "exit 0\n");
        test::write_text_file(root_ / "scripts" / "configure.sh", "configure_build() { echo build-run; }\n");
        fs::create_symlink(test::program_under_test(), root_ / "build-run" / "wavelark");
        // Only the tools the script itself uses: the player's stop sequence finds no killall or ps.
        for (const char* tool : {"bash", "dirname", "mktemp", "rm", "sed", "tail", "tee"}) {
            for (const char* dir : {"/usr/bin/", "/bin/"}) {
                if (path_exists(std::string(dir) + tool)) {
                    fs::create_symlink(std::string(dir) + tool, bin_ / tool);
                    break;
                }
            }
        }
        test::write_text_file(bin_ / "cmake", "#!/bin/sh\nexit 0\n");
        fs::permissions(bin_ / "cmake", fs::perms::owner_all);
    }

    fs::path root() const { return root_; }
    fs::path default_shot() const { return root_ / "build-run" / "wavelark-screenshot.png"; }

    // Runs the script with these arguments and no display; its standard output.
    std::string run(const std::string& args) const {
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy PATH=" +
                                    shell_quote(bin_.string()) + " bash " +
                                    shell_quote((root_ / "scripts" / "run.sh").string()) + " " + args;
        auto run = run_process({"/bin/sh", "-c", command}, *system_monotonic_clock(), std::chrono::seconds(60));
        EXPECT_TRUE(run && !run->timed_out);
        if (!run) return {};
        EXPECT_TRUE(exited_successfully(run->status)) << run->err;
        return run->out;
    }

private:
    TempDir dir_;
    fs::path root_ = fs::path(dir_.path()) / "checkout";
    fs::path bin_ = fs::path(dir_.path()) / "bin";
};

TEST(RunScript, NamesOnlyThePictureThisRunSaved) {
    struct Case {
        const char* args;
        const char* shown;  // relative to the checkout; empty: no path is printed
    };
    const Case cases[] = {
        {"", "build-run/wavelark-screenshot.png"},
        {"--help", ""},
        {"--screenshot other.png", "other.png"},
        {"--screenshot missing/other.png", ""},
        {"--screenshot other.jpg", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunScriptCheckout checkout;
        // A picture from an earlier run lies where this run would put its own.
        test::write_text_file(checkout.default_shot(), "earlier run");
        const std::string out = checkout.run(c.args);
        if (*c.shown == '\0') {
            EXPECT_EQ(out.find("Screenshot:"), std::string::npos) << out;
        } else {
            const fs::path shown = checkout.root() / c.shown;
            EXPECT_NE(out.find("Screenshot: " + shown.string() + "\n"), std::string::npos) << out;
            EXPECT_EQ(test::read_text_file(shown).substr(1, 3), "PNG") << "not a picture of this run";
        }
    }
}

}  // namespace
}  // namespace wavelark
