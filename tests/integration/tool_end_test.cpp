// A tool's run ends with the tool itself. Device scripts put their display in the background, and a
// child that keeps the tool's output open must hold neither the frame thread nor a job; nor does
// such a child get killed when its tool ended by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "platform/os/process.hpp"
#include "platform/os/tool_runner.hpp"
#include "support/process_scan.hpp"
#include "support/stuck_child.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace wavelark {
namespace {

using namespace std::chrono_literals;

enum class Outcome {
    Ends,              // ran to its end by itself
    KilledWhenStopped, // stopped by a signal, killed with its group at once
    KilledAtCap,       // wrote past the output cap, killed
    KilledAtBound,     // still running at the bound, killed
};

// A stand-in tool: a shell script whose $1 is a folder of the test. One that leaves a child behind
// writes the child's pid into "left" there.
struct StandIn {
    const char* name;
    const char* first_part;  // after kFirstPart, then kLastPart
    const char* leftover;    // the argument of the sleep it leaves behind, or ""
    Outcome quietly;
    Outcome captured;
};

void PrintTo(const StandIn& c, std::ostream* out) { *out << c.name; }

// What every stand-in does first: the mark that it began.
constexpr const char* kFirstPart = ": > \"$1/started\"; ";
// What a stand-in that ends by itself does last: its last output in one write of more than one
// read takes (so that most of it is still in the pipe when the tool has ended), then the mark of
// its end.
constexpr const char* kLastPart = "printf '%48000s' ' ended'; printf err >&2; : > \"$1/ended\"";
const std::string kEndedOutput = "started" + std::string(48000 - 6, ' ') + " ended";

const StandIn kStandIns[] = {
    {"ends_at_once", "printf started", "", Outcome::Ends, Outcome::Ends},
    {"leaves_a_child_of_its_group_on_the_pipe", "printf started; /bin/sleep 600.51 & echo $! > \"$1/left\"", "600.51",
     Outcome::Ends, Outcome::Ends},
    {"leaves_a_setsid_child_on_the_pipe", "printf started; setsid /bin/sleep 600.52 & echo $! > \"$1/left\"", "600.52",
     Outcome::Ends, Outcome::Ends},
    // A capturing run waits out a stop: the player's pause holds every curl of the system.
    {"stops_itself", "printf started; kill -STOP $$", "", Outcome::KilledWhenStopped, Outcome::KilledAtBound},
    {"writes_100_mb", "head -c 104857600 /dev/zero", "", Outcome::Ends, Outcome::KilledAtCap},
    {"never_ends", "printf started; exec /bin/sleep 600.53", "", Outcome::KilledAtBound, Outcome::KilledAtBound},
};

enum class Run { Quietly, Captured };

void PrintTo(Run run, std::ostream* out) { *out << (run == Run::Quietly ? "quietly" : "captured"); }

using ToolCase = std::tuple<StandIn, Run>;

std::string tool_case_name(const ::testing::TestParamInfo<ToolCase>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == Run::Quietly ? "_quietly" : "_captured");
}

// The bound of the capturing runs here; run_quietly has its own, kQuietToolLimit.
constexpr auto kCaptureBound = 2s;
// A capturing run's output cap, as the yt-dlp run sets it.
constexpr size_t kCap = 1u << 20;
// Generous beside what the calls take, a few milliseconds; the fault this guards against is a wait
// of the whole bound, seconds.
constexpr auto kPrompt = 1s;
constexpr auto kMargin = 2s;

// The child a stand-in left behind, ended by the test that made it: found through the pid the
// tool recorded, and signalled only while that pid runs the sleep the tool started.
class Leftover {
public:
    Leftover(const test::TempDir& dir, const char* sleep_argument)
        : sleep_command_(std::string("/bin/sleep") + '\0' + sleep_argument + '\0') {
        if (!std::filesystem::exists(dir / "left")) return;
        pid_ = std::atoi(test::read_text_file(dir / "left").c_str());
        // The tool may end before its child has become the sleep.
        const auto deadline = std::chrono::steady_clock::now() + kMargin;
        while (alive() && !sleeping() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    }
    ~Leftover() {
        if (!sleeping()) return;
        ::kill(pid_, SIGKILL);
        // Reaped by whoever took it in, a moment later.
        const auto deadline = std::chrono::steady_clock::now() + kMargin;
        while (alive() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    }
    Leftover(const Leftover&) = delete;
    Leftover& operator=(const Leftover&) = delete;

    bool recorded() const { return pid_ > 0; }
    bool sleeping() const { return pid_ > 0 && test::read_text_file(proc("cmdline")) == sleep_command_; }

private:
    std::string proc(const char* entry) const { return "/proc/" + std::to_string(pid_) + "/" + entry; }
    // There, and not a zombie. (The command line is no sign: it reads empty while the process
    // changes program.)
    bool alive() const {
        const std::string stat = test::read_text_file(proc("stat"));
        const size_t name_end = stat.rfind(')');
        return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] != 'Z';
    }

    std::string sleep_command_;
    pid_t pid_ = 0;
};

// Only a kill is logged, and only as what happened.
std::string expected_log(Outcome quietly) {
    switch (quietly) {
        case Outcome::KilledAtBound:
            return "[Tools] /bin/sh did not end within 3000 ms and was killed\n";
        case Outcome::KilledWhenStopped:
            return "[Tools] /bin/sh stopped and was killed\n";
        default:
            return "";
    }
}

class ToolEnd : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolEnd, TheCallEndsWithTheToolItself) {
    const auto& [tool, run] = GetParam();
    const Outcome outcome = run == Run::Quietly ? tool.quietly : tool.captured;
    const test::TempDir dir;
    const std::vector<std::string> args{"-c", std::string(kFirstPart) + tool.first_part + "; " + kLastPart, "sh",
                                        dir.path()};

    std::optional<Result<ProcessOutput>> captured;
    std::string log;
    const auto call = [&] {
        const auto started = std::chrono::steady_clock::now();
        if (run == Run::Quietly) {
            ::testing::internal::CaptureStderr();
            EXPECT_TRUE(run_quietly(*process_tool_runner(), "/bin/sh", args));
            log = ::testing::internal::GetCapturedStderr();
        } else {
            std::vector<std::string> argv{"/bin/sh"};
            argv.insert(argv.end(), args.begin(), args.end());
            captured = process_tool_runner()->run(argv, RunLimits{kCaptureBound, nullptr, kCap});
        }
        return std::chrono::steady_clock::now() - started;
    };
    const auto bound = run == Run::Quietly ? std::chrono::milliseconds(kQuietToolLimit) : kCaptureBound;
    auto took = call();
    // Under qemu a started child now and then never gets to its program (see stuck_child.hpp): a
    // tool that should have ended but never began is started once more.
    if (test::kUnderQemu && outcome != Outcome::KilledAtBound && took >= bound &&
        !std::filesystem::exists(dir / "started")) {
        took = call();
    }
    const Leftover leftover(dir, tool.leftover);

    if (outcome == Outcome::KilledAtBound) {
        EXPECT_GE(took, bound);
        EXPECT_LT(took, bound + kMargin);
    } else {
        EXPECT_LT(took, kPrompt);
    }
    EXPECT_EQ(std::filesystem::exists(dir / "ended"), outcome == Outcome::Ends);
    // A tool that ended by itself leaves what it started as it left it.
    if (*tool.leftover != '\0' && outcome == Outcome::Ends) {
        ASSERT_TRUE(leftover.recorded());
        EXPECT_TRUE(leftover.sleeping());
    }

    if (run == Run::Quietly) {
        EXPECT_EQ(log, expected_log(outcome));
    } else {
        ASSERT_TRUE(*captured) << captured->error().message;
        const ProcessOutput& output = **captured;
        EXPECT_EQ(output.timed_out, outcome == Outcome::KilledAtBound);
        EXPECT_EQ(output.too_large, outcome == Outcome::KilledAtCap);
        EXPECT_LE(output.out.size(), kCap);
        if (outcome == Outcome::Ends) {
            EXPECT_TRUE(exited_successfully(output.status)) << output.status;
            EXPECT_EQ(output.out, kEndedOutput);
            EXPECT_EQ(output.err, "err");
        } else {
            EXPECT_TRUE(WIFSIGNALED(output.status) && WTERMSIG(output.status) == SIGKILL) << output.status;
        }
    }
    EXPECT_TRUE(test::children_of_this_process().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ToolEnd,
                         ::testing::Combine(::testing::ValuesIn(kStandIns), ::testing::Values(Run::Quietly, Run::Captured)),
                         tool_case_name);

}  // namespace
}  // namespace wavelark
