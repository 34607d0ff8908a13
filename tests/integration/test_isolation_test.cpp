// The test program's own isolation: its fresh /tmp shows the folders the tests need, also when they
// lie under /tmp, and it is made inside a chroot whose root is not a mount point without a mount
// reaching the namespace around the chroot.
#include <gtest/gtest.h>
#include <sys/statfs.h>
#include <sys/wait.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/os/process.hpp"
#include "support/case_name.hpp"
#include "support/isolation.hpp"
#include "support/stuck_child.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/text_files.hpp"

namespace wavelark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr long kTmpfsMagic = 0x01021994;
// Left in /tmp by the runs below, before they start a copy of the tests: a fresh /tmp never shows it.
constexpr const char* kLeftOutside = "/tmp/wavelark-isolation-left-outside";
constexpr const char* kSeenCase = "TestIsolation.KeepsWhatTheTestsNeedInSight";

TEST(TestIsolation, KeepsWhatTheTestsNeedInSight) {
    struct Needed {
        const char* what;
        fs::path path;
    };
    const Needed needed[] = {{"the working folder", fs::current_path()},
                             {"the program under test", test::program_under_test()},
                             {"the golden pictures", test::golden_dir()}};
    for (const auto& [what, path] : needed) EXPECT_TRUE(fs::exists(path)) << what << ": " << path;

    if (!test::running_isolated()) GTEST_SKIP() << "not isolated here: /tmp is the machine's";
    struct statfs tmp {};
    ASSERT_EQ(::statfs("/tmp", &tmp), 0);
    EXPECT_EQ(tmp.f_type, kTmpfsMagic);
    EXPECT_FALSE(fs::exists(kLeftOutside));
}

// Runs a copy of the tests from a folder under /tmp: the copied test program, program under test
// and (empty) golden folder, with its working folder there too.
struct CopiedRun {
    const char* name;
    bool in_chroot;  // the copy sits in the /tmp of a chroot whose root is a plain folder
};

void PrintTo(const CopiedRun& run, std::ostream* out) { *out << run.name; }

class TestIsolationCopy : public ::testing::TestWithParam<CopiedRun> {};

// sh -c SCRIPT sh ROOT COMMAND...: runs COMMAND chrooted into ROOT, a plain folder under /tmp that
// gets the machine's programs, libraries and a /proc. The /tmp that holds it propagates as a
// machine's shared mounts do, so a mount of the run that is not private shows up in this namespace.
constexpr const char* kChrootScript = R"sh(set -eu
root=$1
shift
mount --make-rshared /tmp
for entry in bin sbin lib lib32 lib64 libx32; do
    if [ -L "/$entry" ]; then ln -s "$(readlink "/$entry")" "$root/$entry"
    elif [ -d "/$entry" ]; then mkdir "$root/$entry" && mount --rbind "/$entry" "$root/$entry"; fi
done
for folder in usr etc dev; do
    mkdir -p "$root/$folder"
    mount --rbind "/$folder" "$root/$folder"
done
mkdir -p "$root/proc"
mount -t proc proc "$root/proc"
before=$(cat /proc/self/mountinfo)
status=0
chroot "$root" "$@" || status=$?
if [ "$before" != "$(cat /proc/self/mountinfo)" ]; then
    echo "a mount of the run reached the namespace around the chroot" >&2
    exit 1
fi
exit $status
)sh";

TEST_P(TestIsolationCopy, SeesItsFoldersAndAFreshTmp) {
    if (!test::running_isolated()) GTEST_SKIP() << "needs a private mount namespace (root rights)";
    if (test::kUnderQemu) GTEST_SKIP() << "a copy of the test program would need the emulator again";
    const CopiedRun& run = GetParam();
    test::TempDir scratch;
    // The paths as the copy sees them, and where they are from here.
    const fs::path root = run.in_chroot ? fs::path(scratch / "root") : fs::path("/");
    const fs::path copy = run.in_chroot ? fs::path("/tmp/wavelark-copy") : fs::path(scratch / "copy");
    const auto here = [&](const fs::path& path) { return root / path.relative_path(); };
    for (const char* folder : {"tests", "work", "source/tests/golden"}) fs::create_directories(here(copy / folder));
    fs::create_directories(here("/tmp"));
    fs::permissions(here("/tmp"), fs::perms::all | fs::perms::sticky_bit);
    fs::copy_file("/proc/self/exe", here(copy / "tests/wavelark_tests"));
    fs::copy_file(test::program_under_test(), here(copy / "wavelark"));
    test::write_text_file(here(kLeftOutside), "");

    std::vector<std::string> command{"env",
                                     "-C",
                                     copy / "work",
                                     "-u",
                                     "WAVELARK_TEST_ISOLATED",
                                     "WAVELARK_TEST_PROGRAM=" + (copy / "wavelark").string(),
                                     "WAVELARK_TEST_SOURCE_DIR=" + (copy / "source").string(),
                                     copy / "tests/wavelark_tests",
                                     std::string("--gtest_filter=") + kSeenCase};
    if (run.in_chroot) {
        // The sanitizer's suppressions file lies outside the chroot, and the one case the copy runs
        // needs none of them.
        command.insert(command.begin() + 1, {"-u", "TSAN_OPTIONS"});
        // A namespace of its own for the chroot's mounts; this test's mounts are private already.
        command.insert(command.begin(), {"unshare", "--mount", "--propagation", "unchanged", "--", "sh", "-c",
                                         kChrootScript, "sh", root.string()});
    }
    const auto result = test::run_process_unless_stuck(command, 60s);
    fs::remove(here(kLeftOutside));
    ASSERT_TRUE(result);
    EXPECT_TRUE(WIFEXITED(result->status) && WEXITSTATUS(result->status) == 0) << result->out << result->err;
    EXPECT_NE(result->out.find("[  PASSED  ] 1 test."), std::string::npos) << result->out << result->err;
}

INSTANTIATE_TEST_SUITE_P(Runs, TestIsolationCopy,
                         ::testing::Values(CopiedRun{"UnderTmp", false}, CopiedRun{"UnderTmpOfAChroot", true}),
                         test::case_name);

}  // namespace
}  // namespace wavelark
