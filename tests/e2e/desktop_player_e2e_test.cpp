// The real binary on a desktop computer: a fake ffplay comes first on a PATH that also holds the
// real killall and ps, and decoys named like the player programs (copies of sleep, started by the
// test from a folder of its own) run beside it. The program may signal its own player only.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/files.hpp"
#include "platform/os/process.hpp"
#include "support/audio_fake_tools.hpp"
#include "support/device_files_namespace.hpp"
#include "support/input_process.hpp"
#include "support/isolation.hpp"
#include "support/reliability_fault_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/text_files.hpp"

namespace wavelark {
namespace {

using test::eventually;
using test::InputBinaryRun;
using test::process_ended;
using test::process_state;
using test::read_text_file;

constexpr auto kRunLimit = std::chrono::seconds(30);
constexpr auto kStepLimit = std::chrono::milliseconds(20000);
constexpr const char* kMarker = "/tmp/wavelark-bg";

std::optional<std::string> folder_of(const std::string& program) {
    for (const char* folder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        if (::access((std::string(folder) + "/" + program).c_str(), X_OK) == 0) return std::string(folder);
    }
    return std::nullopt;
}

// One start of the fake ffplay: its shell and the sleep that shell waits for, one process group.
struct PlayerProcesses {
    pid_t shell = -1;
    pid_t child = -1;
};

bool running(pid_t pid) {
    const auto state = process_state(pid);
    return state && *state != 'T' && *state != 'Z' && *state != 'X';
}

bool stopped(pid_t pid) { return process_state(pid) == 'T'; }

class DesktopPlayerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a namespace of its own the program could reach this machine's processes by name.
        if (!test::running_isolated()) GTEST_SKIP() << "needs a private PID namespace (root rights)";
        const auto killall = folder_of("killall");
        const auto ps = folder_of("ps");
        const auto sleep = folder_of("sleep");
        ASSERT_TRUE(killall && ps) << "the real killall and ps are needed: psmisc and procps (scripts/bootstrap.sh)";
        ASSERT_TRUE(sleep);
        ::signal(SIGPIPE, SIG_IGN);  // writes to a program that already ended must not end the test

        for (const char* folder : {"home", "work", "player-bin", "decoys"}) {
            std::filesystem::create_directories(dir / folder);
        }
        path = dir / "player-bin" + ":" + *killall + ":" + *ps + ":/usr/bin:/bin";
        test::write_text_file(dir / "player-bin/ffplay",
                              "#!/bin/sh\n[ \"$1\" = -version ] && exit 0\n" + *sleep + "/sleep 600 &\necho \"$$ $!\" >> '" +
                                  dir / "players" + "'\nwait\n");
        std::filesystem::permissions(dir / "player-bin/ffplay", std::filesystem::perms::owner_all);

        for (const char* name : {"mpv", "ffmpeg", "curl", "aplay", "ffplay"}) {
            const std::string copy = dir / (std::string("decoys/") + name);
            std::filesystem::copy_file(*sleep + "/sleep", copy);
            auto decoy = spawn_process(
                {copy, "600"},
                SpawnOptions{.stdin_mode = Stdio::Null, .stdout_mode = Stdio::Null, .stderr_mode = Stdio::Null});
            ASSERT_TRUE(decoy) << name;
            decoys.emplace(name, std::move(*decoy));
        }
    }

    void TearDown() override {
        for (auto& [name, decoy] : decoys) {
            decoy.signal(SIGKILL);
            (void)decoy.wait();
        }
        if (test::running_isolated()) std::filesystem::remove(kMarker);
    }

    // With `framebuffer`, the program runs where /dev/fb0 exists but the handheld's volume tool does not.
    std::unique_ptr<InputBinaryRun> start(std::vector<std::string> args, bool framebuffer = false) {
        args.insert(args.begin(), test::program_under_test());
        if (framebuffer) args = test::with_device_files(dir / "stage", "", args);
        std::vector<std::string> env = {"HOME=" + dir / "home", "PATH=" + path, "SDL_VIDEODRIVER=dummy",
                                        "TRIMUI_SIMULATOR=1", "YT_DLP_PATH=" + dir / "no-yt-dlp", "NO_PROXY=",
                                        "no_proxy="};
        // Every request, the program's own and those of the real curl it may run, is refused at once.
        for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
            env.push_back(std::string(name) + "=" + refusing.http_url());
        }
        return std::make_unique<InputBinaryRun>(args, env, dir / "work", dir / "stdout", dir / "stderr");
    }

    std::string err() const { return read_text_file(dir / "stderr"); }

    std::vector<PlayerProcesses> players() const {
        std::vector<PlayerProcesses> result;
        std::istringstream in(read_text_file(dir / "players"));
        PlayerProcesses player;
        while (in >> player.shell >> player.child) result.push_back(player);
        return result;
    }

    std::optional<PlayerProcesses> wait_for_player(size_t number) const {
        if (!eventually([&] { return players().size() >= number; }, kStepLimit)) return std::nullopt;
        return players()[number - 1];
    }

    void expect_decoys_untouched(const std::string& step) {
        for (auto& [name, decoy] : decoys) {
            const auto state = process_state(decoy.pid());
            EXPECT_TRUE(running(decoy.pid())) << name << " after " << step << ": state " << state.value_or('-');
        }
    }

    // Presses within the first 1.5 s are dropped: Ctrl-C comes again until the program takes one.
    // Then no more: each press taken stops the player again, and presses that come faster than
    // the stops on a busy machine would keep the frame handling them.
    std::optional<int> exit_by_key(InputBinaryRun& run) const {
        std::optional<int> status;
        const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
        while (!(status = run.poll()) && std::chrono::steady_clock::now() < deadline) {
            if (err().find("Exit requested") == std::string::npos) run.write("\x03");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return status;
    }

    static bool exited_with(std::optional<int> status, int code) {
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
    }

    // Play, pause, resume, the next entry (a stop and a start) and the exit: each reaches the
    // program's own player, never a decoy.
    void play_pause_resume_next_and_exit(bool framebuffer) {
        auto run = start({"--player"}, framebuffer);
        const auto first = wait_for_player(1);
        ASSERT_TRUE(first) << err();
        EXPECT_TRUE(eventually([&] { return running(first->shell) && running(first->child); }));
        expect_decoys_untouched("play");

        run->write("p");
        EXPECT_TRUE(eventually([&] { return stopped(first->shell) && stopped(first->child); })) << err();
        expect_decoys_untouched("pause");

        run->write("p");
        EXPECT_TRUE(eventually([&] { return running(first->shell) && running(first->child); })) << err();
        expect_decoys_untouched("resume");

        run->write("d");  // the next list entry
        const auto second = wait_for_player(2);
        ASSERT_TRUE(second) << err();
        EXPECT_TRUE(eventually([&] { return process_ended(first->shell) && process_ended(first->child); }));
        expect_decoys_untouched("next track");

        EXPECT_TRUE(exited_with(exit_by_key(*run), 0)) << err();
        EXPECT_TRUE(eventually([&] { return process_ended(second->shell) && process_ended(second->child); }));
        expect_decoys_untouched("stop and exit");
        EXPECT_NE(err().find("[Native] Wavelark closed cleanly. Restoring screen & returning to MainUI.\n"),
                  std::string::npos);
    }

    test::TempDir dir;
    test::FaultServer refusing{test::Fault::Refused};
    std::string path;
    std::map<std::string, ChildProcess> decoys;
};

TEST_F(DesktopPlayerEndToEnd, PlayPauseResumeNextAndExitReachOnlyTheOwnPlayer) { play_pause_resume_next_and_exit(false); }

// Most desktops have /dev/fb0; without the handheld's volume tool the program is still on a desktop.
TEST_F(DesktopPlayerEndToEnd, AFramebufferWithoutTheVolumeToolIsStillADesktop) { play_pause_resume_next_and_exit(true); }

TEST_F(DesktopPlayerEndToEnd, ScreenshotRunReachesNoOtherProcess) {
    auto run = start({"--screenshot", dir / "shot.png"});
    run->close_stdin();
    EXPECT_TRUE(exited_with(run->wait(kRunLimit), 0)) << err();
    EXPECT_TRUE(path_exists(dir / "shot.png"));
    expect_decoys_untouched("a screenshot run");
}

TEST_F(DesktopPlayerEndToEnd, TerminationSignalsEndThePlayerWithTheProgram) {
    struct Case {
        int signo;
        bool paused;
    };
    for (const Case c : {Case{SIGINT, false}, Case{SIGTERM, true}, Case{SIGHUP, false}}) {
        SCOPED_TRACE(std::string(strsignal(c.signo)) + (c.paused ? ", paused" : ""));
        std::filesystem::remove(dir / "players");
        auto run = start({"--player"});
        const auto player = wait_for_player(1);
        ASSERT_TRUE(player) << err();
        if (c.paused) {
            run->write("p");
            ASSERT_TRUE(eventually([&] { return stopped(player->shell) && stopped(player->child); })) << err();
        }
        ::kill(run->pid(), c.signo);
        const auto status = run->wait(kRunLimit);
        ASSERT_TRUE(status);
        // The program still ends by the signal itself, without its exit steps.
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signo) << *status;
        EXPECT_EQ(err().find("closed cleanly"), std::string::npos);
        EXPECT_TRUE(eventually([&] { return process_ended(player->shell) && process_ended(player->child); }));
    }
    expect_decoys_untouched("the signals");
}

TEST_F(DesktopPlayerEndToEnd, BackgroundPlayLeavesThePlayerPlaying) {
    auto run = start({"--player"});
    const auto player = wait_for_player(1);
    ASSERT_TRUE(player) << err();
    run->write("u");
    EXPECT_TRUE(exited_with(run->wait(kRunLimit), 10)) << err();
    EXPECT_TRUE(running(player->shell));
    EXPECT_TRUE(running(player->child));
    ::kill(-player->shell, SIGKILL);  // the test's own run started it
    expect_decoys_untouched("background play");
}

}  // namespace
}  // namespace wavelark
