// The real binary driven by bytes on its standard input.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "support/input_process.hpp"
#include "support/isolation.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/text_files.hpp"

namespace wavelark {
namespace {

using test::InputBinaryRun;
using test::TempDir;
using test::read_text_file;

// The marker path is the program's built-in one, inside the test's private /tmp.
constexpr const char* kMarker = "/tmp/wavelark-bg";
constexpr auto kRunLimit = std::chrono::seconds(60);

class InputEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The program writes its marker at a fixed path: only a private /tmp keeps it this test's own.
        if (!test::running_isolated()) GTEST_SKIP() << "needs a private namespace (root rights) for /tmp";
        ::signal(SIGPIPE, SIG_IGN);  // writes to a child that already ended must not end the test
        std::filesystem::remove(kMarker);
        std::filesystem::create_directories(dir / "home");
        std::filesystem::create_directories(dir / "work");
        std::filesystem::create_directories(dir / "bin");
    }
    void TearDown() override {
        if (test::running_isolated()) std::filesystem::remove(kMarker);
    }

    std::unique_ptr<InputBinaryRun> start(const std::vector<std::string>& options) {
        std::vector<std::string> args{test::program_under_test()};
        args.insert(args.end(), options.begin(), options.end());
        // PATH holds no tools, so the player's by-name stop commands never reach this machine's
        // processes; the window runs on SDL's dummy driver.
        const std::vector<std::string> env = {
            "HOME=" + dir / "home", "PATH=" + dir / "bin", "SDL_VIDEODRIVER=dummy", "TRIMUI_SIMULATOR=1",
        };
        return std::make_unique<InputBinaryRun>(args, env, dir / "work", dir / "stdout", dir / "stderr");
    }
    std::string err() const { return read_text_file(dir / "stderr"); }

    static int exit_code(std::optional<int> status) {
        if (!status || !WIFEXITED(*status)) return -1;
        return WEXITSTATUS(*status);
    }

    TempDir dir;
};

TEST_F(InputEndToEnd, PlayerThenSearchKeyLeavesForBackgroundPlay) {
    auto run = start({"--player"});
    run->write("u");
    run->close_stdin();
    EXPECT_EQ(exit_code(run->wait(kRunLimit)), 10) << err();
    EXPECT_EQ(read_text_file(kMarker), "1");
    const std::string log = err();
    EXPECT_NE(log.find("[Native] User chose Background Play via Button X\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Native] Wavelark exiting to MainUI with audio streaming in background.\n"),
              std::string::npos) << log;
}

TEST_F(InputEndToEnd, DrawerKeyThenSearchKeyLeavesForBackgroundPlay) {
    auto run = start({});
    run->write("yu");  // in the list 'u' would open the keyboard; 'y' opened the player first
    EXPECT_EQ(exit_code(run->wait(kRunLimit)), 10) << err();
    EXPECT_EQ(read_text_file(kMarker), "1");
}

TEST_F(InputEndToEnd, ExitFromTheKeyboardIsNotGuarded) {
    auto run = start({});
    run->write("u\x03");
    EXPECT_EQ(exit_code(run->wait(kRunLimit)), 0) << err();
    EXPECT_FALSE(std::filesystem::exists(kMarker));
    EXPECT_NE(err().find("[Native] Wavelark closed cleanly. Restoring screen & returning to MainUI.\n"),
              std::string::npos);
}

TEST_F(InputEndToEnd, CtrlCByteEndsTheRunOnceTheGuardHasPassed) {
    auto run = start({});
    // Presses within the first 1.5 s are dropped silently; keep pressing until one acts.
    std::optional<int> status;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (!(status = run->poll()) && std::chrono::steady_clock::now() < deadline) {
        run->write("\x03");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(exit_code(status), 0) << err();
    const std::string log = err();
    EXPECT_NE(log.find("[Native] Exit requested via MENU / SELECT+START\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Native] Wavelark closed cleanly."), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(kMarker));
}

TEST_F(InputEndToEnd, ClosedStandardInputEndsNothing) {
    // Standard input at its end at once; a screenshot run then ends by itself after its frames.
    // Bytes sent meanwhile are never handled: "u" would leave for background play.
    auto run = start({"--player", "--screenshot", dir / "shot.png"});
    run->write("u");
    run->close_stdin();
    EXPECT_EQ(exit_code(run->wait(kRunLimit)), 0) << err();
    EXPECT_FALSE(std::filesystem::exists(kMarker));
    EXPECT_EQ(err().find("Background Play"), std::string::npos);
}

}  // namespace
}  // namespace wavelark
