// The real binary killed with SIGKILL while it installs an update, then started again: the second
// start finds the staging folder and the download the first left, removes them, and the install
// folder is the old install byte for byte. A staging file an older version of the program left in
// a subfolder is removed by the second start in the background. The program runs in a mount namespace of its own in
// which the test's folder is its /mnt, so that its built-in install folder on the SD card is the
// test's; the update server's address reaches a local HTTPS server through a curl on PATH that
// hands the real curl the local address instead.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/unique_fd.hpp"
#include "support/file_tree.hpp"
#include "support/input_process.hpp"
#include "support/isolation.hpp"
#include "support/reliability_fault_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/text_files.hpp"
#include "support/trusted_https_server.hpp"
#include "support/updater_zip_builder.hpp"

namespace wavelark {
namespace {

namespace fs = std::filesystem;
using test::read_text_file;
using test::ZipTestEntry;

constexpr auto kStepLimit = std::chrono::seconds(90);
const std::string kUpdateServer = "https://apps.wavelark.app";
const std::string kInstallBelowMnt = "/SDCARD/Apps/wavelark";
// Large enough that staging it takes far longer than the test takes to see staging begin.
constexpr size_t kProgramBytes = 32u << 20;
// A loaded machine may let the install finish before the kill lands; it is then tried again.
constexpr int kKillAttempts = 5;

// Binds `$1` over /mnt for the program that follows, in a mount namespace of the program's own.
constexpr const char* kPrivateMnt =
    R"SH(PATH=/usr/sbin:/usr/bin:/sbin:/bin mount --bind "$1" /mnt && shift && exec "$@")SH";

// A curl that sends the update server's requests to `base` through the real curl.
std::string redirecting_curl(const std::string& base) {
    return "#!/bin/sh\ncount=$#\nfor arg in \"$@\"; do\n    case \"$arg\" in\n        " + kUpdateServer +
           "/*) arg=\"" + base + "${arg#" + kUpdateServer + "}\" ;;\n    esac\n    set -- \"$@\" \"$arg\"\ndone\n"
           "shift \"$count\"\nexec /usr/bin/curl \"$@\"\n";
}

bool has_staging_entry(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".wl-update-")) return true;
    return false;
}

bool journal_in(const std::string& folder) { return fs::exists(folder + "/.wl-update.journal"); }

std::vector<std::string> downloads_in_tmp() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("/tmp")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("update_wavelark-")) names.push_back(name);
    }
    return names;
}

// Waits until an entry of the staging naming is made in the watched folder.
bool staging_began(int inotify_fd, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{inotify_fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t got = ::read(inotify_fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string_view(event->name).starts_with(".wl-update-")) return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

class UpdateKillEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The download goes to the built-in /tmp name, and /mnt is replaced: both need namespaces.
        if (!test::running_isolated()) GTEST_SKIP() << "needs a private /tmp and mount namespaces (root rights)";
        if (::access("/usr/bin/curl", X_OK) != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
            GTEST_SKIP() << "needs curl and unshare";
        ::signal(SIGPIPE, SIG_IGN);
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "work");
        fs::create_directories(dir / "bin");
        fs::create_directories(install);
        server.http().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            if (request.path != "/api/v1/apps/wavelark/download") {
                response.status = 404;
                return;
            }
            response.set_content(archive, "application/zip");
        });
        server.start();
        test::write_text_file(dir / "bin/curl", redirecting_curl(server.base_url()));
        fs::permissions(dir / "bin/curl", fs::perms(0755), fs::perm_options::replace);
    }

    std::unique_ptr<test::InputBinaryRun> start(const std::string& name) {
        const std::vector<std::string> args = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh",
                                               "-c", kPrivateMnt, "private-mnt", dir / "mnt",
                                               test::program_under_test()};
        std::vector<std::string> env = {"HOME=" + dir / "home", "PATH=" + dir / "bin", "SDL_VIDEODRIVER=dummy",
                                        "TRIMUI_SIMULATOR=1", "YT_DLP_PATH=" + dir / "no-yt-dlp",
                                        "NO_PROXY=127.0.0.1", "no_proxy=127.0.0.1",
                                        std::string("CURL_CA_BUNDLE=") + std::getenv("CURL_CA_BUNDLE")};
        // The program's own requests (the charts) never leave the machine.
        for (const char* proxy : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"})
            env.push_back(std::string(proxy) + "=" + refusing.http_url());
        return std::make_unique<test::InputBinaryRun>(args, env, dir / "work", dir / (name + ".out"),
                                                      dir / (name + ".err"));
    }
    std::string err(const std::string& name) const { return read_text_file(dir / (name + ".err")); }

    test::TempDir dir;
    const std::string install = dir / "mnt" + kInstallBelowMnt;
    // Before the server, which serves it until it stops.
    std::string archive = test::build_zip({
        ZipTestEntry::file("launch.sh", "#!/bin/sh\nexec ./bin/wavelark\n", 0100755),
        [] {
            ZipTestEntry program = ZipTestEntry::file("bin/wavelark", test::incompressible_bytes(kProgramBytes, 3), 0100755);
            program.method = 0;
            return program;
        }(),
        ZipTestEntry::folder("lib/"),
        ZipTestEntry::file("lib/libnew.so", "new library"),
    });
    test::TrustedHttpsServer server{dir.path()};
    test::FaultServer refusing{test::Fault::Refused};
};

TEST_F(UpdateKillEndToEnd, AKillWhileStagingIsUndoneByTheNextStart) {
    const auto write_old_install = [&] {
        for (const auto& entry : fs::directory_iterator(install)) fs::remove_all(entry.path());
        for (const auto& name : downloads_in_tmp()) fs::remove("/tmp/" + name);
        fs::create_directories(install + "/bin");
        test::write_text_file(install + "/bin/wavelark", "old program");
        fs::permissions(install + "/bin/wavelark", fs::perms(0755), fs::perm_options::replace);
        test::write_text_file(install + "/launch.sh", "old launch script");
        test::write_text_file(install + "/keep.txt", "kept");
        fs::create_directories(install + "/cache/covers");
    };
    write_old_install();
    const auto old_tree = test::tree_of(install);

    bool killed_while_staging = false;
    for (int attempt = 1; attempt <= kKillAttempts && !killed_while_staging; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        write_old_install();
        const UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
        ASSERT_TRUE(watch.valid());
        ASSERT_GE(::inotify_add_watch(watch.get(), install.c_str(), IN_CREATE), 0);
        auto first = start("first");
        first->write("q");  // to the update tab, the one before the first
        // The confirm key counts only after the start's guard: it is pressed until staging begins,
        // and the kill follows the staging folder's creation at once.
        const auto deadline = std::chrono::steady_clock::now() + kStepLimit;
        do {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << err("first");
            ASSERT_FALSE(first->poll()) << err("first");
            first->write("j");
        } while (!staging_began(watch.get(), std::chrono::milliseconds(300)));
        ASSERT_EQ(::kill(first->pid(), SIGKILL), 0);
        const auto status = first->wait(std::chrono::seconds(30));
        ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << err("first");
        // A start that found nothing to clean up said nothing.
        EXPECT_EQ(err("first").find("[Updater] Cleaned up"), std::string::npos) << err("first");
        // Past staging, the install had written its journal or finished: the kill came too late.
        killed_while_staging = has_staging_entry(install) && !journal_in(install);
    }
    ASSERT_TRUE(killed_while_staging) << "every kill came after staging";
    // The kill came while the update was staged: its staging folder and its download are left.
    ASSERT_EQ(downloads_in_tmp().size(), 1u);
    // So is a staging file of an older version of the program, deep in the caches.
    test::write_text_file(install + "/cache/covers/.wl-update-0badc0de", "half a cover");

    {
        auto second = start("second");
        const auto deadline = std::chrono::steady_clock::now() + kStepLimit;
        while (err("second").find("[Updater] Cleaned up after an interrupted update: 1 staging leftover removed\n") ==
               std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << err("second");
            ASSERT_FALSE(second->poll()) << err("second");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }  // the second start is ended here
    EXPECT_NE(err("second").find("[Updater] Cleaned up after an interrupted update: 1 staging leftover removed, 1 "
                                 "download removed\n"),
              std::string::npos)
        << err("second");
    EXPECT_EQ(test::tree_of(install), old_tree);
    EXPECT_EQ(downloads_in_tmp(), std::vector<std::string>{});
}

}  // namespace
}  // namespace wavelark
