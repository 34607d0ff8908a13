// An install cut off at any point, followed by the next start's clean-up: the install folder holds
// all of the old install or all of the new, byte for byte, with no staging folder, no journal and
// no download left. The install stops at each point through its step watcher, where the card and
// the temporary folder are copied as a kill at that moment leaves them; the clean-up then runs on
// the copy, as the next start would. Another instance of the program that starts while an install
// runs leaves everything of it alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/files.hpp"
#include "support/file_tree.hpp"
#include "support/isolation.hpp"
#include "support/scoped_file_limit.hpp"
#include "support/scoped_tmpfs.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"
#include "support/trusted_https_server.hpp"
#include "support/updater_zip_builder.hpp"
#include "updater/install_journal.hpp"
#include "updater/staged_install.hpp"
#include "updater/update_install.hpp"
#include "updater/update_recovery.hpp"

namespace wavelark {
namespace {

namespace fs = std::filesystem;
using test::tree_of;
using test::ZipTestEntry;
using Tree = std::map<std::string, std::string>;

// The old install: a program, its launch script, data, a file the update leaves alone and a
// cache folder deeper down.
void write_old_install(const std::string& inst) {
    fs::create_directories(inst + "/bin");
    fs::create_directories(inst + "/data");
    fs::create_directories(inst + "/cache/covers");
    test::write_text_file(inst + "/bin/wavelark", "old program");
    fs::permissions(inst + "/bin/wavelark", fs::perms(0755), fs::perm_options::replace);
    test::write_text_file(inst + "/launch.sh", "old launch script");
    fs::permissions(inst + "/launch.sh", fs::perms(0755), fs::perm_options::replace);
    test::write_text_file(inst + "/data/big.bin", "old data");
    test::write_text_file(inst + "/keep.txt", "kept");
    test::write_text_file(inst + "/cache/covers/1234", "cover");
}

// The new install replaces files, adds files, a folder of its own mode and nested folders. Its
// modes are those the chmod after the renames gives anyway.
std::vector<ZipTestEntry> new_install() {
    return {
        ZipTestEntry::file("launch.sh", "#!/bin/sh\nexec ./bin/wavelark\n", 0100755),
        ZipTestEntry::file("bin/wavelark", test::incompressible_bytes(60000, 6), 0100755),
        ZipTestEntry::file("data/big.bin", "new data"),
        ZipTestEntry::folder("lib/", 040750),
        ZipTestEntry::file("lib/libnew.so", "new library"),
        ZipTestEntry::file("deep/a/b.txt", "deep"),
        ZipTestEntry::file("config.json", "{}"),
    };
}
constexpr int kNewFiles = 6;

// The settings of a start whose card and temporary folder lie below `root`.
Settings settings_below(const std::string& root) {
    Settings settings;
    settings.install_dir = root + "/card/install";
    settings.update_download_file = root + "/tmp/update_wavelark.zip";
    return settings;
}

std::vector<std::string> downloads_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// A regular file whose every read fails with EIO, as one on a failing card does: this process's own
// memory, read from address 0, which is never mapped.
constexpr const char* kUnreadableFile = "/proc/self/mem";

// Runs the clean-up of a start, the part before the first frame and the part in the background,
// and returns its log.
std::string clean_up(const Settings& settings) {
    testing::internal::CaptureStderr();
    (void)recover_interrupted_update(settings);
    (void)remove_scattered_staging_leftovers(settings, nullptr);
    return testing::internal::GetCapturedStderr();
}

// What the install's watcher does at the chosen step.
enum class AtStep {
    TakeCard,      // copy the card and the temporary folder as a kill now would leave them
    FillCard,      // another program takes every file the card can still hold
    StartAnother,  // another instance of the program starts: its clean-up runs on the live card
};

struct Interruption {
    const char* label;
    std::vector<ZipTestEntry> extra;  // entries after those of the new install
    std::optional<InstallStep> step;
    int pass = 1;  // the step's n-th pass
    AtStep action = AtStep::TakeCard;
    std::string card;     // the card is a memory file system of these options
    std::string error;    // the start of the install's error; empty: it succeeds
    bool ends_new = false;  // after the clean-up: the new install (else the old one)
    bool journal_unreadable_once = false;  // the card fails the journal's read at the next start, not after
};

class InterruptedInstall : public ::testing::Test {
protected:
    void SetUp() override {
        old_umask_ = ::umask(022);
        server_ = std::make_unique<test::TrustedHttpsServer>(dir_.path());
        server_->http().Get("/u.zip", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            response.set_content(archive_, "application/zip");
        });
        server_->start();
    }
    void TearDown() override { ::umask(old_umask_); }

    void serve(std::string archive) {
        std::lock_guard lock(mutex_);
        archive_ = std::move(archive);
    }
    Result<std::string> install(const Settings& settings, const InstallStepWatcher& watcher) {
        return install_update(server_->base_url() + "/u.zip", settings, nullptr, *process_tool_runner(), watcher);
    }

    test::TempDir dir_;
    std::mutex mutex_;
    std::string archive_;  // served until the server stops
    std::unique_ptr<test::TrustedHttpsServer> server_;
    mode_t old_umask_ = 022;
};

TEST_F(InterruptedInstall, EveryPointEndsAllOldOrAllNewAfterTheNextStart) {
    const Settings live = settings_below(dir_.path());
    const std::string inst = live.install_dir;
    const std::string card = dir_ / "card";
    const std::string snapshot = dir_ / "snapshot";
    const std::string long_name = std::string(300, 'n');
    // The new install, made once without an interruption over the old one.
    const Settings reference = settings_below(dir_ / "reference");
    fs::create_directories(dir_ / "reference/tmp");
    write_old_install(reference.install_dir);
    serve(test::build_zip(new_install()));
    ASSERT_TRUE(install(reference, {}));
    const Tree new_tree = tree_of(reference.install_dir);
    const Interruption interruptions[] = {
        {"a name too long for the file system", {ZipTestEntry::file("data/" + long_name, "x")}, std::nullopt, 1,
         AtStep::TakeCard, "", "Giải nén cập nhật thất bại: Lỗi tạo tệp " + inst + "/data/" + long_name + ": File name too long"},
        // 2 MiB free above the 64 MiB reserve for 3 MiB of data.
        {"no room", {ZipTestEntry::file("data/huge.bin", test::incompressible_bytes(3u << 20, 5))}, std::nullopt, 1,
         AtStep::TakeCard, "size=66m", "Giải nén cập nhật thất bại: Không đủ dung lượng trống: cần "},
        {"no room left for the journal", {}, InstallStep::FileStaged, kNewFiles, AtStep::FillCard,
         "size=80m,nr_inodes=64",
         "Giải nén cập nhật thất bại: Lỗi ghi tệp " + inst + "/.wl-update.journal: No space left on device"},
        {"killed while staging", {}, InstallStep::FileStaged, 2, AtStep::TakeCard, "", "", false},
        {"killed with the journal written", {}, InstallStep::JournalWritten, 1, AtStep::TakeCard, "", "", true},
        {"killed between renames", {}, InstallStep::FileRenamed, 2, AtStep::TakeCard, "", "", true},
        {"killed after the last rename", {}, InstallStep::AllRenamed, 1, AtStep::TakeCard, "", "", true},
        // The journal stays, with the staging folder it names, until a start can read it.
        {"killed between renames, the journal unreadable at the next start", {}, InstallStep::FileRenamed, 2,
         AtStep::TakeCard, "", "", true, true},
        {"another start while staging", {}, InstallStep::FileStaged, 2, AtStep::StartAnother, "", "", true},
        {"another start with the journal written", {}, InstallStep::JournalWritten, 1, AtStep::StartAnother, "", "", true},
        {"another start between renames", {}, InstallStep::FileRenamed, 2, AtStep::StartAnother, "", "", true},
    };
    for (const auto& interruption : interruptions) {
        SCOPED_TRACE(interruption.label);
        if ((!interruption.card.empty() || interruption.journal_unreadable_once) && !test::running_isolated()) {
            std::cout << "skipped '" << interruption.label << "': it needs the private mount namespace\n";
            continue;
        }
        fs::remove_all(card);
        fs::remove_all(snapshot);
        fs::remove_all(dir_ / "tmp");
        fs::create_directories(card);
        fs::create_directories(dir_ / "tmp");
        std::optional<test::ScopedTmpfs> card_fs;
        if (!interruption.card.empty()) {
            card_fs.emplace(card, interruption.card);
            ASSERT_TRUE(card_fs->mounted());
        }
        write_old_install(inst);
        const Tree old_tree = tree_of(inst);
        std::vector<ZipTestEntry> entries = new_install();
        entries.insert(entries.end(), interruption.extra.begin(), interruption.extra.end());
        serve(test::build_zip(entries));

        int passes = 0;
        bool acted = false;
        std::string other_start_log;
        auto result = install(live, [&](InstallStep step) {
            if (step != interruption.step || ++passes != interruption.pass) return;
            acted = true;
            switch (interruption.action) {
                case AtStep::FillCard:
                    fs::create_directories(card + "/filler");
                    for (int i = 0; i < 1000; ++i) {
                        const int fd = ::open((card + "/filler/" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                        if (fd < 0) break;
                        ::close(fd);
                    }
                    return;
                case AtStep::StartAnother:
                    other_start_log = clean_up(live);
                    return;
                case AtStep::TakeCard:
                    fs::create_directories(snapshot);
                    for (const char* folder : {"card", "tmp"})
                        fs::copy(dir_ / folder, snapshot + "/" + folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
                    return;
            }
        });
        EXPECT_EQ(acted, interruption.step.has_value());
        EXPECT_EQ(other_start_log, "");
        if (interruption.error.empty()) {
            ASSERT_TRUE(result) << result.error().message;
        } else {
            ASSERT_FALSE(result);
            EXPECT_TRUE(result.error().message.starts_with(interruption.error)) << result.error().message;
        }
        fs::remove_all(card + "/filler");

        // The next start, on the card as the interruption left it.
        const bool killed = interruption.step && interruption.action == AtStep::TakeCard;
        const Settings next = killed ? settings_below(snapshot) : live;
        if (interruption.journal_unreadable_once) {
            const std::string journal = next.install_dir + "/" + kJournalName;
            const Tree left = tree_of(next.install_dir);
            std::string log;
            {
                const test::ScopedBind unreadable(kUnreadableFile, journal);
                ASSERT_TRUE(unreadable.mounted());
                log = clean_up(next);
            }
            EXPECT_EQ(log, "[Updater] Could not finish an interrupted update: " + journal +
                               ": Input/output error; the next start tries again\n");
            EXPECT_EQ(tree_of(next.install_dir), left);
        }
        const std::string log = clean_up(next);
        // A start that finds nothing to do says nothing.
        EXPECT_EQ(log.starts_with("[Updater] Cleaned up after an interrupted update: "), killed) << log;
        ASSERT_NE(old_tree, new_tree);
        EXPECT_EQ(tree_of(next.install_dir), interruption.ends_new ? new_tree : old_tree);
        EXPECT_EQ(downloads_in(parent_folder(next.update_download_file)), std::vector<std::string>{});
        EXPECT_TRUE(clean_up(next).empty());
    }
}

// The setting's install folder and download folder are where the clean-up looks; nothing is
// there to do: it reads a few names and says nothing.
TEST_F(InterruptedInstall, NothingToDoIsQuiet) {
    const Settings settings = settings_below(dir_.path());
    EXPECT_TRUE(clean_up(settings).empty());  // neither folder exists
    write_old_install(settings.install_dir);
    fs::create_directories(dir_ / "tmp");
    const Tree old_tree = tree_of(settings.install_dir);
    const auto recovery = recover_interrupted_update(settings);
    EXPECT_FALSE(describe_recovery(recovery));
    EXPECT_EQ(tree_of(settings.install_dir), old_tree);
}

// A journal that cannot be trusted (cut short, not a journal, naming a path outside the install
// folder or one of the install's own names, leading through a link or to something that is neither
// file nor folder) is not acted on: the clean-up removes it with the staging leftovers, and nothing
// outside the install folder changes. The journal sits on a removable card that anyone may have
// written.
TEST(UnusableJournal, IsDiscardedWithTheLeftoversAndChangesNothingOutside) {
    test::TempDir dir;
    const Settings settings = settings_below(dir.path());
    const std::string inst = settings.install_dir;
    const std::string elsewhere = dir / "elsewhere";
    const std::string staging = ".wl-update-00000002";
    const std::string linked_staging = ".wl-update-00000003";  // a link to a folder elsewhere
    const auto journal_of = [](std::string staging_name, std::vector<StagedRename> renames) {
        return encode_journal({std::move(staging_name), std::move(renames), {}});
    };
    const std::string whole = journal_of(staging, {{"", "launch.sh"}});
    struct Case {
        const char* label;
        std::string journal;
        bool journal_is_link = false;
    };
    const Case cases[] = {
        {"cut short", whole.substr(0, whole.size() - 3)},
        {"not a journal", "launch.sh <- .wl-update-00000002/launch.sh\n"},
        {"an absolute folder", journal_of(staging, {{elsewhere, "victim.txt"}})},
        {"a folder that climbs out", journal_of(staging, {{"../elsewhere", "victim.txt"}})},
        {"a staging folder of another name", journal_of("staged", {{"", "launch.sh"}})},
        {"a staging folder that is a link", journal_of(linked_staging, {{"", "victim.txt"}})},
        {"a receiving folder through a link", journal_of(staging, {{"", "launch.sh"}, {"outside", "victim.txt"}})},
        {"a staged entry that is a link", journal_of(staging, {{"", "launch.sh"}, {"", "keep"}})},
        {"a name the install keeps for itself", journal_of(staging, {{"", "launch.sh"}, {"", kJournalName}})},
        {"a journal that is a link", whole, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(inst);
        fs::remove_all(elsewhere);
        fs::create_directories(inst + "/bin");
        test::write_text_file(inst + "/launch.sh", "old launch script");
        test::write_text_file(inst + "/bin/wavelark", "old program");
        fs::create_directory_symlink(elsewhere, inst + "/outside");
        fs::create_directories(elsewhere + "/.wl-update-00000001");
        test::write_text_file(elsewhere + "/victim.txt", "precious");
        test::write_text_file(elsewhere + "/.wl-update-00000001/victim.txt", "planted");
        test::write_text_file(elsewhere + "/journal", whole);
        const Tree old_tree = tree_of(inst);
        const Tree outside_tree = tree_of(elsewhere);

        fs::create_directories(inst + "/" + staging + "/outside");
        test::write_text_file(inst + "/" + staging + "/launch.sh", "new launch script");
        test::write_text_file(inst + "/" + staging + "/outside/victim.txt", "new victim");
        fs::create_symlink(elsewhere + "/victim.txt", inst + "/" + staging + "/keep");
        fs::create_directory_symlink(elsewhere + "/.wl-update-00000001", inst + "/" + linked_staging);
        if (c.journal_is_link) {
            fs::create_symlink(elsewhere + "/journal", inst + "/" + kJournalName);
        } else {
            test::write_text_file(inst + "/" + kJournalName, c.journal);
        }

        testing::internal::CaptureStderr();
        const auto recovery = recover_interrupted_update(settings);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(recovery.journal_discarded);
        EXPECT_FALSE(recovery.journal_finished);
        EXPECT_EQ(recovery.leftovers_removed, 2u);
        EXPECT_EQ(log,
                  "[Updater] Cleaned up after an interrupted update: an unusable journal discarded, 2 staging leftovers "
                  "removed\n");
        EXPECT_EQ(tree_of(inst), old_tree);
        EXPECT_EQ(tree_of(elsewhere), outside_tree);
    }
}

// A journal whose renames cannot all be made stays, with the staging folder it names, for the next
// start to try again; the renames it could make are made.
TEST(UnfinishedJournal, StaysWithItsStagedEntriesForTheNextStart) {
    test::TempDir dir;
    const Settings settings = settings_below(dir.path());
    const std::string inst = settings.install_dir;
    const std::string staging = inst + "/.wl-update-00000002";
    fs::create_directories(inst + "/bin");
    test::write_text_file(inst + "/bin/wavelark", "old program");
    test::write_text_file(inst + "/launch.sh", "old launch script");
    // A folder never replaces a folder that holds something.
    fs::create_directories(staging + "/bin");
    test::write_text_file(staging + "/bin/x", "x");
    test::write_text_file(staging + "/launch.sh", "new launch script");
    test::write_text_file(inst + "/" + kJournalName,
                          encode_journal({".wl-update-00000002", {{"", "bin"}, {"", "launch.sh"}}, {}}));

    testing::internal::CaptureStderr();
    const auto recovery = recover_interrupted_update(settings);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(recovery.unfinished);
    EXPECT_EQ(log, "[Updater] Could not finish an interrupted update: " + inst +
                       "/bin: Directory not empty; the next start tries again\n");
    EXPECT_EQ(test::read_text_file(inst + "/launch.sh"), "new launch script");
    EXPECT_TRUE(fs::exists(inst + "/" + kJournalName));
    EXPECT_EQ(test::read_text_file(staging + "/bin/x"), "x");
}

// Older versions of the program staged each file beside its target, under the staging naming, in
// whatever folder it went to. The start reads only the install folder's own names, which hold the
// staging folders of today's installs; the scattered files of old are removed in the background,
// which walks every folder but the staging folders at the top, where an install may be writing.
TEST(ScatteredLeftovers, GoInTheBackgroundAndNeverFromAnInstallsStaging) {
    test::TempDir dir;
    const Settings settings = settings_below(dir.path());
    const std::string inst = settings.install_dir;
    write_old_install(inst);
    test::write_text_file(dir / "victim.txt", "precious");
    const Tree old_tree = tree_of(inst);
    const std::vector<std::string> scattered = {"bin/.wl-update-1a2b3c4d", "data/.wl-update-00000001",
                                                "cache/covers/.wl-update-feedbeef", "cache/.wl-update-0000link"};
    test::write_text_file(inst + "/" + scattered[0], "half a program");
    fs::create_directories(inst + "/" + scattered[1]);
    test::write_text_file(inst + "/" + scattered[1] + "/big.bin", "half the data");
    test::write_text_file(inst + "/" + scattered[2], "half a cover");
    fs::create_symlink(dir / "victim.txt", inst + "/" + scattered[3]);
    // A staging folder at the top that no install holds: the start's to remove.
    fs::create_directories(inst + "/.wl-update-0000dead/bin");
    // An install that is running, with a name of the staging naming in its staging folder.
    std::optional<StagedInstall> running(std::in_place, inst);
    const auto staged = running->create_file(inst + "/cache/.wl-update-0badf00d");
    ASSERT_TRUE(staged);
    ::close(*staged);
    const std::string staged_path = running->staged_path(inst + "/cache/.wl-update-0badf00d");
    ASSERT_NE(staged_path, inst + "/cache/.wl-update-0badf00d");

    testing::internal::CaptureStderr();
    (void)recover_interrupted_update(settings);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Updater] Cleaned up after an interrupted update: 1 staging leftover removed\n");
    EXPECT_TRUE(fs::exists(staged_path));
    EXPECT_FALSE(fs::exists(inst + "/.wl-update-0000dead"));
    for (const auto& leftover : scattered)
        EXPECT_NE(fs::symlink_status(inst + "/" + leftover).type(), fs::file_type::not_found) << leftover;

    testing::internal::CaptureStderr();
    const auto swept = remove_scattered_staging_leftovers(settings, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Updater] Cleaned up after an interrupted update: 4 staging leftovers removed\n");
    EXPECT_EQ(swept.leftovers_removed, 4u);
    EXPECT_TRUE(fs::exists(staged_path));
    EXPECT_EQ(test::read_text_file(dir / "victim.txt"), "precious");
    running.reset();
    EXPECT_EQ(tree_of(inst), old_tree);
}

// The journal of an archive with entries in many folders is finished with a few descriptors open
// at a time: each folder is opened while the renames into it are made, and closed after.
TEST(JournalOfManyFolders, IsFinishedWithAFewDescriptors) {
    test::TempDir dir;
    const Settings settings = settings_below(dir.path());
    const std::string inst = settings.install_dir;
    const std::string staging = ".wl-update-0000cafe";
    constexpr size_t kFolders = 300;
    InstallJournal journal{staging, {}, {}};
    for (size_t i = 0; i < kFolders; ++i) {
        const std::string folder = "cache/" + std::to_string(i);
        fs::create_directories(inst + "/" + folder);
        fs::create_directories(inst + "/" + staging + "/" + folder);
        test::write_text_file(inst + "/" + staging + "/" + folder + "/new.txt", folder);
        journal.renames.push_back({folder, "new.txt"});
    }
    test::write_text_file(inst + "/" + kJournalName, encode_journal(journal));

    UpdateRecovery recovery;
    {
        const test::ScopedFileLimit few_more(32);
        ASSERT_TRUE(few_more.set());
        recovery = recover_interrupted_update(settings);
    }
    EXPECT_EQ(recovery.unfinished, std::nullopt);
    EXPECT_TRUE(recovery.journal_finished);
    EXPECT_EQ(recovery.renamed, kFolders);
    for (size_t i = 0; i < kFolders; ++i)
        EXPECT_EQ(test::read_text_file(inst + "/cache/" + std::to_string(i) + "/new.txt"), "cache/" + std::to_string(i));
    EXPECT_FALSE(fs::exists(inst + "/" + staging));
    EXPECT_FALSE(fs::exists(inst + "/" + kJournalName));
}

}  // namespace
}  // namespace wavelark
