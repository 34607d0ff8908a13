// The update install: download through the real curl from HTTPS servers on 127.0.0.1, then
// extraction of archives built here into a temporary install folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "main/app_message.hpp"
#include "support/file_tree.hpp"
#include "support/local_server.hpp"
#include "support/isolation.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_tmpfs.hpp"
#include "support/temp_dir.hpp"
#include "support/test_tls.hpp"
#include "support/text_files.hpp"
#include "support/trusted_https_server.hpp"
#include "support/updater_zip_builder.hpp"
#include "support/without_file_rights.hpp"
#include "updater/archive_extract.hpp"
#include "updater/update_install.hpp"
#include "updater/updater.hpp"

namespace wavelark {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::read_text_file;
using test::tree_of;
using test::ZipTestEntry;

// Marks the entry as made on MS-DOS with its attribute byte as external attributes. 0x21 differs
// from 0x20 by the read-only bit 0x01, and the install test expects 0444 for it against 0664 (then
// +x) for the other.
ZipTestEntry dos_file(std::string name, std::string data, uint32_t attributes) {
    ZipTestEntry e = ZipTestEntry::file(std::move(name), std::move(data));
    e.host = test::kZipHostMsDos;
    e.external_attributes = attributes;
    return e;
}

// External attributes of zero record no mode, so the installed mode comes from the install's own
// defaults: 0644 for notes.txt, 0755 for bin/player and tools/setup.sh.
ZipTestEntry bare_file(std::string name, std::string data) {
    ZipTestEntry e = ZipTestEntry::file(std::move(name), std::move(data));
    e.external_attributes = 0;
    return e;
}

// A folder with no recorded mode; InstallsTheArchiveWithModesAndLogLines expects 0755 for bin made
// this way.
ZipTestEntry bare_folder(std::string name) {
    ZipTestEntry e = ZipTestEntry::folder(std::move(name));
    e.external_attributes = 0;
    return e;
}

// One trusted HTTPS server per test. Redirects are looked up before files, /slow.zip waits 30 s
// before anything, and an unknown path gets a small HTML 404 page. files_ and redirects_ are
// shared with the server threads under mutex_.
class UpdaterInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed umask makes the expected modes independent of the runner's umask; for example, a
        // file created by ofstream here gets 0666 & ~022 = 0644. TearDown restores the old value.
        old_umask_ = ::umask(022);
        server_ = std::make_unique<test::TrustedHttpsServer>(dir_.path());
        server_->http().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            // The wait comes before the lock, so a slow download does not hold other requests or
            // serve().
            if (request.path == "/slow.zip") server_->wait_unless_stopping(std::chrono::seconds(30));
            std::lock_guard lock(mutex_);
            auto redirect = redirects_.find(request.path);
            if (redirect != redirects_.end()) {
                response.status = 302;
                response.set_header("Location", redirect->second);
                return;
            }
            auto it = files_.find(request.path);
            if (it == files_.end()) {
                response.status = 404;
                // A body this small stays under the archive size floor, so a 404 ends as "Tệp cập
                // nhật bị lỗi hoặc dung lượng quá nhỏ." rather than as a zip error.
                response.set_content("<html>Not Found</html>", "text/html");
                return;
            }
            response.status = it->second.first;
            response.set_content(it->second.second, "application/zip");
        });
        server_->start();
        // root is the parent of the install folder. NamesThatLeaveTheFolder checks that nothing
        // but install appears in it, and the card tests mount a tmpfs on it.
        fs::create_directories(dir_ / "root");
        settings_.update_server_base = server_->base_url();
        // The configured download name. CurlCommandLineAndOutcomes shows that curl writes to a
        // fresh name beside it instead.
        settings_.update_download_file = dir_ / "update_wavelark.zip";
        settings_.install_dir = dir_ / "root/install";
    }
    void TearDown() override { ::umask(old_umask_); }

    // Replaces any earlier body for the path; the status defaults to 200.
    void serve(const std::string& path, std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        files_[path] = {status, std::move(body)};
    }
    std::string url(const std::string& path) const { return server_->base_url() + path; }
    std::string installed(const std::string& name) const { return settings_.install_dir + "/" + name; }
    // Download files of this program's naming left in the temporary folder.
    std::vector<std::string> downloads_left() const {
        // Only names starting with "update_wavelark-" are counted. These are the fresh download
        // names; the configured "update_wavelark.zip" does not match, so a file planted there is
        // not taken for a leftover.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("update_wavelark-")) names.push_back(name);
        }
        return names;
    }
    bool download_left() const { return !downloads_left().empty(); }

    // Installs an archive served at the default download URL.
    Result<std::string> install_archive(const std::string& archive, const InstallStepWatcher& watcher = {}) {
        // Served at the path default_update_url gives with no explicit URL. The watcher defaults
        // to empty, so only the card test observes steps.
        serve("/api/v1/apps/wavelark/download", archive);
        return install_update(default_update_url(std::nullopt, settings_), settings_, nullptr, *process_tool_runner(),
                              watcher);
    }

    test::TempDir dir_;
    std::unique_ptr<test::TrustedHttpsServer> server_;
    Settings settings_;
    std::mutex mutex_;
    std::map<std::string, std::pair<int, std::string>> files_;
    std::map<std::string, std::string> redirects_;
    mode_t old_umask_ = 022;
};

TEST_F(UpdaterInstallTest, InstallsTheArchiveWithModesAndLogLines) {
    // An older install: the existing player is replaced by a new file, not written over in place.
    fs::create_directories(installed("bin"));
    {
        std::ofstream(installed("bin/player")) << "old player";
    }
    // A hard link to the old player: if the install wrote over the file in place, the link would
    // read the new bytes. It still reads "old player", so a new file was put at the name.
    ASSERT_EQ(::link(installed("bin/player").c_str(), (dir_ / "old-player-link").c_str()), 0);

    // Incompressible bytes keep the archive above 50000 bytes, the size floor shown in
    // SizeLimitAndDownloadFailures.
    const std::string player = test::incompressible_bytes(30000, 7);
    // 0104755 carries the set-user-id bit along with 0755; only 0755 is expected after the
    // install.
    ZipTestEntry setuid = ZipTestEntry::file("lib/libx.so", "elf", 0104755);
    ZipTestEntry stored = ZipTestEntry::file("res/font.bin", test::incompressible_bytes(30000, 9), 0100600);
    // Method 0 is the zip format's stored method, so this entry exercises the path without
    // inflation beside the deflated ones.
    stored.method = 0;
    auto archive = test::build_zip({
        bare_folder("bin/"),
        bare_file("bin/player", player),
        dos_file("launch.sh", "#!/bin/sh\necho hi\n", 0x20),
        bare_file("tools/setup.sh", "#!/bin/sh\n"),
        ZipTestEntry::file("config/settings.json", "{}", 0100640),
        ZipTestEntry::folder("cache/", 040700),
        setuid,
        stored,
        dos_file("readonly.txt", "ro", 0x21),
        bare_file("notes.txt", "plain"),
        bare_file("deep/a/b/c.txt", "deep"),
    });
    // At 49999 bytes the download would be refused before extraction.
    ASSERT_GE(archive.size(), 50000u);

    testing::internal::CaptureStderr();
    auto result = install_archive(archive);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, "Cập nhật thành công! Đang khởi động lại...");
    EXPECT_EQ(err, "[Updater] Starting update download from: " + url("/api/v1/apps/wavelark/download") +
                       "\n[Updater] Extracting to " + settings_.install_dir +
                       "...\n[Updater] Update for 'wavelark' installed successfully!\n");
    // The download file is removed after a successful install.
    EXPECT_FALSE(download_left());

    EXPECT_EQ(read_text_file(installed("bin/player")), player);
    EXPECT_EQ(read_text_file(dir_ / "old-player-link"), "old player");
    EXPECT_EQ(read_text_file(installed("deep/a/b/c.txt")), "deep");
    EXPECT_EQ(read_text_file(installed("res/font.bin")), test::incompressible_bytes(30000, 9));

    EXPECT_EQ(mode_of(installed("bin")), 0755u);
    EXPECT_EQ(mode_of(installed("bin/player")), 0755u);
    EXPECT_EQ(mode_of(installed("launch.sh")), 0775u);  // 0664 from MS-DOS, then chmod +x
    EXPECT_EQ(mode_of(installed("tools/setup.sh")), 0755u);
    EXPECT_EQ(mode_of(installed("config/settings.json")), 0640u);
    EXPECT_EQ(mode_of(installed("cache")), 0700u);
    EXPECT_EQ(mode_of(installed("lib/libx.so")), 0755u);  // the set-user-id bit is dropped
    EXPECT_EQ(mode_of(installed("res/font.bin")), 0600u);
    // The MS-DOS read-only attribute leaves no write bit: 0444.
    EXPECT_EQ(mode_of(installed("readonly.txt")), 0444u);
    EXPECT_EQ(mode_of(installed("notes.txt")), 0644u);
}

// The floor lies between 49999 and 50000 bytes: build_zip_of_size pads a one-entry archive to
// exactly these sizes.
TEST_F(UpdaterInstallTest, SizeLimitAndDownloadFailures) {
    const auto small_archive = [](size_t size) {
        return test::build_zip_of_size({bare_file("launch.sh", "#!/bin/sh\n")}, size);
    };
    struct Case {
        const char* label;
        std::string url;
        std::optional<std::string> error;  // none: success
        bool download_stays;
    };
    serve("/49999.zip", small_archive(49999));
    serve("/50000.zip", small_archive(50000));
    // A 204 with no body leaves an empty download, refused as too small.
    serve("/empty", "", 204);
    // A 60000-byte error page passes the size floor; the curl arguments checked below carry no
    // --fail, so the page is kept and fails only as a zip.
    serve("/big-error-page", std::string(60000, 'x'), 500);
    redirects_["/moved"] = "/50000.zip";
    // The plain server answers every path with a valid 50000-byte archive, so its refusal can only
    // come from the protocol limits.
    test::LocalServer plain;
    plain.http().Get(".*", [&](const httplib::Request&, httplib::Response& r) {
        r.set_content(small_archive(50000), "application/zip");
    });
    plain.start();
    redirects_["/to-plain"] = plain.base_url() + "/a.zip";

    // curl's exit codes: 7 for a refused connection, 1 for a protocol it was told not to use.
    // "-o<path>" comes after "--" on curl's command line, so curl takes it as a URL without a
    // scheme and nothing is written at dir_/injected.
    const std::vector<Case> cases = {
        {"49999 bytes", url("/49999.zip"), "Tệp cập nhật bị lỗi hoặc dung lượng quá nhỏ.", false},
        {"50000 bytes", url("/50000.zip"), std::nullopt, false},
        {"redirect within HTTPS", url("/moved"), std::nullopt, false},
        {"small error page with 404", url("/missing.zip"), "Tệp cập nhật bị lỗi hoặc dung lượng quá nhỏ.", false},
        {"large error page with 500", url("/big-error-page"),
         "Giải nén cập nhật thất bại: Định dạng zip không hợp lệ: "
         "no end of central directory or damaged central directory",
         false},
        {"no content", url("/empty"), "Tệp cập nhật bị lỗi hoặc dung lượng quá nhỏ.", false},
        {"refused connection", "https://127.0.0.1:1/a.zip", "Tải bản cập nhật thất bại (curl code 7)", false},
        {"plain HTTP", plain.base_url() + "/a.zip", "Tải bản cập nhật thất bại (curl code 1)", false},
        {"redirect to plain HTTP", url("/to-plain"), "Tải bản cập nhật thất bại (curl code 1)", false},
        {"URL that looks like an option", "-o" + (dir_ / "injected"), "Tải bản cập nhật thất bại (curl code 1)",
         false},
    };
    for (const auto& c : cases) {
        // The install folder is removed before each case, so a success is proven by a launch.sh
        // written afresh.
        fs::remove_all(settings_.install_dir);
        auto result = install_update(c.url, settings_, nullptr, *process_tool_runner());
        if (c.error) {
            ASSERT_FALSE(result) << c.label;
            EXPECT_EQ(result.error().message, *c.error) << c.label;
        } else {
            ASSERT_TRUE(result) << c.label << ": " << result.error().message;
            EXPECT_EQ(read_text_file(installed("launch.sh")), "#!/bin/sh\n") << c.label;
        }
        // Every case here expects the download file to be gone afterwards.
        EXPECT_EQ(download_left(), c.download_stays) << c.label;
    }
    EXPECT_FALSE(fs::exists(dir_ / "injected"));
}

TEST_F(UpdaterInstallTest, UntrustedCertificateAndMissingCurl) {
    // An empty archive padded to 60000 bytes passes the floor; the calls below fail before
    // extraction, so the install folder is never made.
    serve("/a.zip", test::build_zip_of_size({}, 60000));
    {
        auto other = test::make_tls_files(dir_.path(), "other");
        // curl exit code 60 is a certificate it cannot verify. The block without curl on PATH
        // fails when starting it, and the system's error text ends the message.
        test::ScopedEnv untrusted("CURL_CA_BUNDLE", other.ca_cert);
        auto result = install_update(url("/a.zip"), settings_, nullptr, *process_tool_runner());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "Tải bản cập nhật thất bại (curl code 60)");
    }
    {
        test::ScopedEnv path("PATH", dir_.path());
        auto result = install_update(url("/a.zip"), settings_, nullptr, *process_tool_runner());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "Lỗi kết nối tải cập nhật: No such file or directory");
    }
    EXPECT_FALSE(fs::exists(settings_.install_dir));
}

// The script writes each argument on its own line into log, then ends by FAKE_CURL: "signal" kills
// itself with signal 9, "fail" exits 28, anything else exits 0 without writing the output file.
TEST_F(UpdaterInstallTest, CurlCommandLineAndOutcomes) {
    // A stand-in curl on the search path records its arguments and ends as told.
    const std::string bin = dir_ / "fakebin";
    fs::create_directories(bin);
    const std::string log = dir_ / "curl-args.log";
    {
        std::ofstream script(bin + "/curl");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log << "'\n"
               << "case \"$FAKE_CURL\" in\n"
               << "  signal) kill -9 $$ ;;\n"
               << "  fail) exit 28 ;;\n"
               << "esac\nexit 0\n";
    }
    // Permissions are replaced with 0755 so the script can be run.
    fs::permissions(bin + "/curl", fs::perms(0755), fs::perm_options::replace);
    test::ScopedEnv path("PATH", bin + ":/usr/bin:/bin");

    const std::string archive_url = "https://example.test/w.zip";
    {
        test::ScopedEnv mode("FAKE_CURL", std::string("none"));
        auto result = install_update(archive_url, settings_, nullptr, *process_tool_runner());
        ASSERT_FALSE(result);
        // The file curl is handed was made empty by the install; curl left it so.
        EXPECT_EQ(result.error().message, "Tệp cập nhật bị lỗi hoặc dung lượng quá nhỏ.");
        const auto args = test::split_lines(read_text_file(log));
        // 14 arguments: the 7 options up to "-o" (indices 0 to 6), the output path at index 7,
        // then 6 more from "--proto" to the URL.
        ASSERT_EQ(args.size(), 14u);
        const std::string& output = args[7];
        EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 7),
                  (std::vector<std::string>{"-s", "-L", "--connect-timeout", "10", "--max-time", "120", "-o"}));
        // A fresh name beside the configured one: "update_wavelark-" and six characters, then ".zip".
        EXPECT_TRUE(output.starts_with(dir_ / "update_wavelark-")) << output;
        EXPECT_TRUE(output.ends_with(".zip")) << output;
        // The length equals the template with "XXXXXX", so exactly six characters were filled in.
        EXPECT_EQ(output.size(), (dir_ / "update_wavelark-XXXXXX.zip").size()) << output;
        EXPECT_EQ(std::vector<std::string>(args.begin() + 8, args.end()),
                  (std::vector<std::string>{"--proto", "=https", "--proto-redir", "=https", "--", archive_url}));
        // Even the empty download is removed after the failure.
        EXPECT_FALSE(fs::exists(output));
    }
    {
        test::ScopedEnv mode("FAKE_CURL", std::string("fail"));
        auto result = install_update(archive_url, settings_, nullptr, *process_tool_runner());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "Tải bản cập nhật thất bại (curl code 28)");
    }
    {
        test::ScopedEnv mode("FAKE_CURL", std::string("signal"));
        auto result = install_update(archive_url, settings_, nullptr, *process_tool_runner());
        ASSERT_FALSE(result);
        // A curl killed by a signal is reported with code -1.
        EXPECT_EQ(result.error().message, "Tải bản cập nhật thất bại (curl code -1)");
    }
    // Every outcome removes the download file.
    EXPECT_EQ(downloads_left(), std::vector<std::string>{});
}

// Another user may plant anything at the configured download name in the shared temporary
// folder: the download never goes there, and what was planted stays as it was.
TEST_F(UpdaterInstallTest, APlantedLinkOrFifoAtTheDownloadNameChangesNothing) {
    const std::string victim = dir_ / "victim.txt";
    test::write_text_file(victim, "precious");
    const std::string fifo = dir_ / "planted.fifo";
    // A FIFO of its own, for the case where a link at the download name points at a FIFO.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // The configured download name in the temporary folder, where each case plants something.
    const std::string planted = settings_.update_download_file;
    struct Case {
        const char* label;
        std::function<void()> plant;
        fs::file_type kind;
    };
    const Case cases[] = {
        {"link to another file", [&] { fs::create_symlink(victim, planted); }, fs::file_type::symlink},
        {"link to a missing file", [&] { fs::create_symlink(dir_ / "made-through-link", planted); },
         fs::file_type::symlink},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0); }, fs::file_type::fifo},
        {"link to a FIFO", [&] { fs::create_symlink(fifo, planted); }, fs::file_type::symlink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The previous case's plant is removed first; remove acts on the link itself, not its
        // target.
        fs::remove(planted);
        c.plant();
        auto result = install_archive(test::build_zip_of_size({bare_file("launch.sh", "#!/bin/sh\n")}, 60000));
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(read_text_file(installed("launch.sh")), "#!/bin/sh\n");
        EXPECT_EQ(read_text_file(victim), "precious");
        EXPECT_FALSE(fs::exists(dir_ / "made-through-link"));
        // symlink_status does not follow links, so this shows the plant is still the kind of file
        // it was made as.
        EXPECT_EQ(fs::symlink_status(planted).type(), c.kind);
        EXPECT_EQ(downloads_left(), std::vector<std::string>{});
    }
}

// The NUL name is 12 bytes long. An install that cut it at the NUL would make a file named "nul".
// "a/../inside.txt" and "./dot.txt" stay inside the folder and are installed; the names that climb
// out, the absolute one and the reserved journal and staging names (even under data/) are skipped.
TEST_F(UpdaterInstallTest, NamesThatLeaveTheFolderOrAreTheInstallsOwnAreSkipped) {
    const std::string outside = dir_ / "root";
    auto archive = test::build_zip_of_size(
        {
            bare_file("/" + (dir_ / "absolute.txt"), "abs"),
            bare_file("../escape.txt", "up"),
            bare_file("a/../../climb.txt", "up"),
            bare_file(std::string("nul\0name.txt", 12), "nul"),
            bare_file("a/../inside.txt", "in"),
            bare_file("./dot.txt", "dot"),
            bare_file("ok.txt", "ok"),
            // Names the install keeps for its staging and its journal: the next start would take
            // them for leftovers.
            bare_file(".wl-update.journal", "not a journal"),
            bare_file("data/.wl-update-1234abcd", "not staging"),
            bare_file(".wl-update-0000abcd/x", "not staging"),
        },
        60000);
    auto result = install_archive(archive);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_FALSE(fs::exists(dir_ / "absolute.txt"));
    EXPECT_FALSE(fs::exists(outside + "/escape.txt"));
    EXPECT_FALSE(fs::exists(outside + "/climb.txt"));
    EXPECT_FALSE(fs::exists(installed("nul")));
    EXPECT_EQ(read_text_file(installed("inside.txt")), "in");
    EXPECT_EQ(read_text_file(installed("dot.txt")), "dot");
    EXPECT_EQ(read_text_file(installed("ok.txt")), "ok");
    EXPECT_FALSE(fs::exists(installed(".wl-update.journal")));
    // The skipped "data/.wl-update-1234abcd" was the only entry under data, and no folder is made
    // for it.
    EXPECT_FALSE(fs::exists(installed("data")));
    EXPECT_FALSE(fs::exists(installed(".wl-update-0000abcd")));
    // Only the install folder was written below root.
    std::vector<std::string> names;
    // Entries directly under root, which holds the install folder; the absolute and climbing names
    // would have landed here or in dir_.
    for (const auto& e : fs::directory_iterator(outside)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"install"});
}

// The install folder holds links to elsewhere. elsewhere gets 0750 so that a change of mode made
// through the link, such as the 0777 asked for linkdir/, would show.
TEST_F(UpdaterInstallTest, SymbolicLinksInTheFolderAreNeverFollowed) {
    const std::string elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    {
        std::ofstream(elsewhere + "/target.txt") << "keep me";
    }
    fs::create_directories(settings_.install_dir);
    fs::create_directory_symlink(elsewhere, installed("data"));
    fs::create_directory_symlink(elsewhere, installed("linkdir"));
    fs::create_symlink(elsewhere + "/target.txt", installed("config.txt"));
    fs::permissions(elsewhere, fs::perms(0750), fs::perm_options::replace);

    // 0120777 is a Unix mode with the symbolic link type bits, and the data is the link text. The
    // test expects a plain 0644 file holding that text.
    auto archive = test::build_zip_of_size(
        {
            bare_file("data/evil.txt", "through the link"),
            bare_file("data/../data/evil2.txt", "through the link"),
            ZipTestEntry::folder("linkdir/", 040777),
            ZipTestEntry::file("config.txt", "new config", 0100600),
            ZipTestEntry::file("lib/link.so", "../../../elsewhere/target.txt", 0120777),
            bare_file("after.txt", "after"),
        },
        60000);
    auto result = install_archive(archive);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_FALSE(fs::exists(elsewhere + "/evil.txt"));
    EXPECT_FALSE(fs::exists(elsewhere + "/evil2.txt"));
    // Still 0750, although the linkdir/ entry asked for 0777 on a link to this folder.
    EXPECT_EQ(mode_of(elsewhere), 0750u);
    // A link standing where a file goes is replaced by the file; its target stays as it was.
    EXPECT_FALSE(fs::is_symlink(installed("config.txt")));
    EXPECT_EQ(read_text_file(installed("config.txt")), "new config");
    EXPECT_EQ(read_text_file(elsewhere + "/target.txt"), "keep me");
    // The target was made 0644 under the fixture's umask, and the config.txt entry asked for 0600;
    // 0644 shows that no change of mode went through the link.
    EXPECT_EQ(mode_of(elsewhere + "/target.txt"), 0644u);
    // A link entry becomes a plain file holding the link text, never a link.
    EXPECT_FALSE(fs::is_symlink(installed("lib/link.so")));
    EXPECT_EQ(read_text_file(installed("lib/link.so")), "../../../elsewhere/target.txt");
    EXPECT_EQ(mode_of(installed("lib/link.so")), 0644u);
    // The install went on past the link entries to the last entry.
    EXPECT_EQ(read_text_file(installed("after.txt")), "after");
}

// The token is cancelled before the call, and the answer would come only after 30 s. The download
// ends with the same code -1 as a curl killed by a signal, and the install folder is never made.
TEST_F(UpdaterInstallTest, CancellationEndsTheDownload) {
    serve("/slow.zip", std::string(60000, 'x'));  // answered only after 30 s
    CancelToken cancel;
    cancel.cancel();
    auto result = install_update(url("/slow.zip"), settings_, &cancel, *process_tool_runner());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Tải bản cập nhật thất bại (curl code -1)");
    EXPECT_FALSE(fs::exists(settings_.install_dir));
}

// The first failure ends the install and nothing of it stays: the entries before it were written
// under temporary names only, and those are gone again.
TEST_F(UpdaterInstallTest, FirstExtractionFailureEndsTheInstallAndChangesNothing) {
    ZipTestEntry encrypted = ZipTestEntry::file("3.bin", "secret");
    encrypted.encrypted = true;
    ZipTestEntry bad_crc = ZipTestEntry::file("b.bin", std::string(1000, 'b'));
    bad_crc.wrong_crc = true;
    ZipTestEntry broken = ZipTestEntry::file("broken.bin", "x");
    broken.broken_local_header = true;
    ZipTestEntry bzip2 = ZipTestEntry::file("bz.bin", "x");
    // Method 12 is bzip2 in the zip format, which the extractor refuses by number.
    bzip2.method = 12;

    const std::string inst = settings_.install_dir;
    struct Case {
        const char* label;
        std::vector<ZipTestEntry> entries;
        std::string error;
    };
    // Indices in the messages count from 0, so the encrypted entry at index 3 fails after three
    // earlier entries had been staged. The folder cases run against the tree made below: plain is
    // a file, folder is a folder, so "plain/" gives File exists, "plain/sub/x.txt" gives Not a
    // directory, and a file named "folder" gives Is a directory.
    const std::vector<Case> cases = {
        {"encrypted entry at index 3",
         {bare_file("0.txt", "0"), bare_file("a.txt", "new a"), bare_file("new/2.txt", "2"), encrypted,
          bare_file("4.txt", "4")},
         "Giải nén cập nhật thất bại: Lỗi đọc file 3 trong zip: encrypted entries are not supported"},
        {"checksum mismatch",
         {bare_file("a.txt", "new a"), bad_crc, bare_file("c.txt", "c")},
         "Giải nén cập nhật thất bại: Lỗi ghi tệp " + inst + "/b.bin: CRC-32 mismatch"},
        {"damaged local header",
         {bare_file("a.txt", "new a"), broken},
         "Giải nén cập nhật thất bại: Lỗi đọc file 1 trong zip: missing or damaged local header"},
        {"unsupported method",
         {bzip2, bare_file("a.txt", "new a")},
         "Giải nén cập nhật thất bại: Lỗi đọc file 0 trong zip: unsupported compression method 12"},
        {"folder where a file is",
         {bare_file("a.txt", "new a"), bare_folder("new/deeper/"), bare_folder("plain/"), bare_file("z.txt", "z")},
         "Giải nén cập nhật thất bại: Lỗi tạo thư mục: File exists"},
        {"parent folder where a file is",
         {bare_file("a.txt", "new a"), bare_file("plain/sub/x.txt", "x"), bare_file("z.txt", "z")},
         "Giải nén cập nhật thất bại: Lỗi tạo thư mục: Not a directory"},
        {"file below a file",
         {bare_file("new/a.txt", "a"), bare_file("plain/x.txt", "x"), bare_file("z.txt", "z")},
         "Giải nén cập nhật thất bại: Lỗi tạo tệp " + inst + "/plain/x.txt: Not a directory"},
        {"file where a folder is",
         {bare_file("a.txt", "new a"), bare_file("folder", "x")},
         "Giải nén cập nhật thất bại: Lỗi tạo tệp " + inst + "/folder: Is a directory"},
        {"file, then a folder of the same name",
         {bare_file("new", "x"), bare_folder("new/")},
         "Giải nén cập nhật thất bại: Lỗi tạo thư mục: File exists"},
    };
    fs::create_directories(inst + "/folder");
    test::write_text_file(inst + "/plain", "a file, not a folder");
    test::write_text_file(inst + "/a.txt", "old a");
    test::write_text_file(inst + "/folder/kept", "kept");
    // All cases run on the same folder one after another, so whatever a case left behind would
    // also show up as a difference in the next one.
    const auto old_tree = tree_of(inst);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto result = install_archive(test::build_zip_of_size(c.entries, 60000));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.error);
        EXPECT_EQ(tree_of(inst), old_tree);
        EXPECT_FALSE(download_left());
    }
}

// An install that fails on its first, a middle or its last entry leaves the old tree byte for
// byte, whatever the failure: a wrong checksum, data that ends early, a full card. The failing
// entry replaces a file of the old tree; the others replace, add files and add a folder.
TEST_F(UpdaterInstallTest, AnInstallFailingAtAnyEntryLeavesTheOldTree) {
    const std::string inst = settings_.install_dir;
    // dir_/root, mounted as a tmpfs only for the failures that need a card of a given size.
    const std::string card = dir_ / "root";  // the card that holds the install folder
    const std::string data = inst + "/data";
    struct Failure {
        const char* label;
        ZipTestEntry entry;
        std::string mount_options;  // the card is a memory file system of these options
        bool fill_card = false;     // another program takes every file the card can still hold before the entry
        std::string error_start;
    };
    ZipTestEntry bad_crc = ZipTestEntry::file("data/big.bin", test::incompressible_bytes(70000, 3));
    bad_crc.wrong_crc = true;
    ZipTestEntry short_data = ZipTestEntry::file("data/big.bin", test::incompressible_bytes(70000, 4));
    // The deflated copy reports damaged compressed data, while the same cut on a stored copy
    // (below) reports an entry shorter than recorded.
    short_data.cut_payload = 1000;
    ZipTestEntry short_stored = short_data;
    short_stored.method = 0;
    // 3u << 20 is 3145728 incompressible bytes, more than the 2 MiB a 66m card leaves above the
    // reserve.
    const ZipTestEntry big = ZipTestEntry::file("data/big.bin", test::incompressible_bytes(3u << 20, 5));
    const std::string write_error = "Giải nén cập nhật thất bại: Lỗi ghi tệp " + data + "/big.bin: ";
    // The last failure uses 80m, which leaves 16 MiB above the 64 MiB reserve, so the space check
    // passes; only the 64 inodes, taken by filler files, make the creation of big.bin fail with
    // ENOSPC.
    const Failure failures[] = {
        {"bad CRC", bad_crc, "", false, write_error + "CRC-32 mismatch"},
        {"deflated data cut short", short_data, "", false, write_error + "damaged compressed data"},
        {"stored data cut short", short_stored, "", false, write_error + "entry is shorter than recorded"},
        // 2 MiB free above the 64 MiB reserve for 3 MiB of data.
        {"card full", big, "size=66m", false, "Giải nén cập nhật thất bại: Không đủ dung lượng trống: cần "},
        {"no file left to make", big, "size=80m,nr_inodes=64", true,
         "Giải nén cập nhật thất bại: Lỗi tạo tệp " + data + "/big.bin: No space left on device"},
    };
    // bin/wavelark and launch.sh replace files of the old tree; lib/, lib/libnew.so and
    // config.json are new. The failing entry always replaces data/big.bin.
    const std::vector<ZipTestEntry> good = {
        ZipTestEntry::file("bin/wavelark", test::incompressible_bytes(60000, 6), 0100755),
        bare_file("launch.sh", "#!/bin/sh\nexec ./bin/wavelark\n"),
        ZipTestEntry::folder("lib/"),
        bare_file("lib/libnew.so", "new library"),
        bare_file("config.json", "{}"),
    };
    for (const auto& failure : failures) {
        // With five good entries the positions are 0, 2 and 5: before the first, in the middle,
        // and after the last.
        for (const size_t position : {size_t{0}, good.size() / 2, good.size()}) {
            SCOPED_TRACE(std::string(failure.label) + " at entry " + std::to_string(position));
            // Declared inside the loop, so each position gets its own card. The old install folder
            // is removed before the mount, and the fresh one is then made on the card.
            std::optional<test::ScopedTmpfs> card_fs;
            fs::remove_all(inst);
            if (!failure.mount_options.empty()) {
                // A skip here ends the whole test, including the failures that need no mount and
                // have already run.
                if (!test::running_isolated()) GTEST_SKIP() << "a full card needs the test's private mount namespace";
                card_fs.emplace(card, failure.mount_options);
                ASSERT_TRUE(card_fs->mounted());
            }
            fs::create_directories(inst + "/bin");
            test::write_text_file(inst + "/bin/wavelark", "old program");
            fs::permissions(inst + "/bin/wavelark", fs::perms(0755), fs::perm_options::replace);
            test::write_text_file(inst + "/launch.sh", "old launch script");
            fs::create_directories(data);
            test::write_text_file(data + "/big.bin", "old data");
            const auto old_tree = tree_of(inst);

            std::vector<ZipTestEntry> entries = good;
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(position), failure.entry);
            // Files staged before the failing entry, folders excluded: 0 at position 0, 2 at
            // position 2 (bin/wavelark, launch.sh), 4 at position 5, since lib/ does not count.
            const auto files_before = std::ranges::count_if(
                good.begin(), good.begin() + static_cast<std::ptrdiff_t>(position), [](const ZipTestEntry& e) {
                    return !e.name.ends_with("/");
                });
            // Opens empty files until open fails, which takes every inode the card still has.
            const auto fill_card = [&] {
                fs::create_directories(card + "/filler");
                for (int i = 0;; ++i) {
                    const int fd = ::open((card + "/filler/" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    if (fd < 0) break;
                    ::close(fd);
                }
            };
            // With no file before the failing one, the card is filled before the install.
            // Otherwise the watcher fills it at the files_before-th FileStaged step, so the
            // failing entry is the first that finds no inode left.
            if (failure.fill_card && files_before == 0) fill_card();
            int staged = 0;
            auto result = install_archive(test::build_zip(entries), [&](InstallStep step) {
                if (failure.fill_card && step == InstallStep::FileStaged && ++staged == files_before) fill_card();
            });
            // The filler files are removed while the card is still mounted; they lie outside the
            // install folder, so tree_of does not see them either way.
            fs::remove_all(card + "/filler");
            ASSERT_FALSE(result);
            // Only the start of the message is compared, since the card-full text goes on with the
            // sizes.
            EXPECT_TRUE(result.error().message.starts_with(failure.error_start)) << result.error().message;
            EXPECT_EQ(tree_of(inst), old_tree);
            EXPECT_FALSE(download_left());
        }
    }
}

// Every entry is renamed into place out of one staging folder in the install folder, and a rename
// never crosses file systems: an install into a folder that another file system is mounted on is
// refused before anything is renamed.
TEST_F(UpdaterInstallTest, AFolderOnAnotherFileSystemIsRefusedBeforeAnyRename) {
    if (!test::running_isolated()) GTEST_SKIP() << "a mount needs the test's private mount namespace";
    const std::string inst = settings_.install_dir;
    fs::create_directories(inst + "/bin");
    test::write_text_file(inst + "/bin/wavelark", "old program");
    // data is a different file system from the rest of the install folder, so renaming big.bin out
    // of the staging folder fails with EXDEV. bin/wavelark comes earlier in the archive, yet the
    // tree is unchanged, so nothing was renamed before the check.
    test::ScopedTmpfs data(inst + "/data", "size=1m");
    ASSERT_TRUE(data.mounted());
    test::write_text_file(inst + "/data/big.bin", "old data");
    const auto old_tree = tree_of(inst);
    auto result = install_archive(test::build_zip_of_size(
        {bare_file("bin/wavelark", "new program"), bare_file("data/big.bin", "new data"), bare_file("z.txt", "z")}, 60000));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "Giải nén cập nhật thất bại: Lỗi tạo tệp " + inst + "/data/big.bin: Invalid cross-device link");
    EXPECT_EQ(tree_of(inst), old_tree);
}

// An archive may make folders read-only. Their modes are set once every entry is in place and the
// install folder's own mode is never changed (it would refuse the removal of the journal): the
// install completes as any user, and leaves no journal and no staging folder behind.
TEST_F(UpdaterInstallTest, ReadOnlyFoldersNeverLockTheInstallOut) {
    const std::string inst = settings_.install_dir;
    fs::create_directories(inst + "/bin");
    test::write_text_file(inst + "/bin/wavelark", "old program");
    // The archive's "./" entry asks for 0555 on the install folder itself; the folder must keep
    // the mode recorded here.
    const unsigned install_mode = mode_of(inst);
    // The archive is written to a file and handed straight to extract_update_archive, so no
    // download is involved.
    test::write_binary_file(dir_ / "update.zip",
                            test::build_zip({ZipTestEntry::folder("./", 040555), ZipTestEntry::folder("bin/", 040555),
                                             ZipTestEntry::file("bin/wavelark", "new program", 0100755),
                                             ZipTestEntry::folder("lib/", 040500),
                                             ZipTestEntry::file("lib/libnew.so", "new library")}));
    Result<> extracted;
    {
        // Rights are dropped only while as_any_user lives; dropped() confirms the drop took place
        // before the extraction runs.
        const test::WithoutFileRights as_any_user;
        ASSERT_TRUE(as_any_user.dropped());
        extracted = extract_update_archive(dir_ / "update.zip", inst);
    }
    ASSERT_TRUE(extracted) << extracted.error().message;
    EXPECT_EQ(read_text_file(installed("bin/wavelark")), "new program");
    EXPECT_EQ(read_text_file(installed("lib/libnew.so")), "new library");
    EXPECT_EQ(mode_of(inst), install_mode);
    EXPECT_EQ(mode_of(installed("bin")), 0555u);
    // lib is 0500 although libnew.so was placed inside it, so the mode was set after its entries.
    EXPECT_EQ(mode_of(installed("lib")), 0500u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(inst)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    // Only bin and lib remain in the install folder: no journal and no staging folder.
    EXPECT_EQ(names, (std::vector<std::string>{"bin", "lib"}));
}

TEST_F(UpdaterInstallTest, TruncatedArchiveIsNotAZip) {
    std::string archive = test::build_zip_of_size({bare_file("a.txt", "a")}, 80000);
    // Cutting 80000 bytes to 70000 drops the end of the archive but stays above the 50000-byte
    // floor, so the failure comes from reading the zip.
    auto result = install_archive(archive.substr(0, 70000));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message.rfind("Giải nén cập nhật thất bại: Định dạng zip không hợp lệ: ", 0), 0u)
        << result.error().message;
    EXPECT_FALSE(download_left());
}

TEST_F(UpdaterInstallTest, ExtractionReportsAnArchiveThatCannotBeOpened) {
    auto extracted = extract_update_archive(dir_ / "missing.zip", settings_.install_dir);
    ASSERT_FALSE(extracted);
    // A missing archive is an Io error whose message ends in the system's error text.
    EXPECT_EQ(extracted.error().kind, ErrorKind::Io);
    EXPECT_EQ(extracted.error().message, "Không thể mở file cập nhật: No such file or directory");
}

TEST_F(UpdaterInstallTest, JobSendsExactlyOneMessage) {
    serve("/w.zip", test::build_zip_of_size({bare_file("launch.sh", "#!/bin/sh\n")}, 60000));
    auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
    JobEnv env{std::make_shared<const Settings>(settings_), std::make_shared<const CancelToken>(),
               system_monotonic_clock(), process_tool_runner()};

    // Each job call sends one UpdateInstalled message. A success carries the same text that
    // install_update returns.
    install_update_job(url("/w.zip"), app_sink<UpdateInstalled>(tx), env);
    auto message = rx.try_recv();
    ASSERT_TRUE(message);
    auto* installed_message = std::get_if<UpdateInstalled>(&*message);
    ASSERT_NE(installed_message, nullptr);
    EXPECT_TRUE(installed_message->success);
    EXPECT_EQ(installed_message->text, "Cập nhật thành công! Đang khởi động lại...");
    EXPECT_FALSE(rx.try_recv());

    // An unserved path returns the small 404 page, so the job reports the too-small message with
    // success false.
    install_update_job(url("/nothing-here.zip"), app_sink<UpdateInstalled>(tx), env);
    message = rx.try_recv();
    ASSERT_TRUE(message);
    installed_message = std::get_if<UpdateInstalled>(&*message);
    ASSERT_NE(installed_message, nullptr);
    EXPECT_FALSE(installed_message->success);
    EXPECT_EQ(installed_message->text, "Tệp cập nhật bị lỗi hoặc dung lượng quá nhỏ.");

    rx.close();
    // The receiver is closed; the job only has to return.
    install_update_job(url("/w.zip"), app_sink<UpdateInstalled>(tx), env);
}

}  // namespace
}  // namespace wavelark
