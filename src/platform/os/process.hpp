#pragma once
// Child processes started with argument lists (never through a shell unless the program is one).
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/cancel_token.hpp"
#include "platform/os/clock.hpp"
#include "platform/os/result.hpp"

namespace wavelark {

enum class Stdio { Inherit, Null, Pipe };

struct SpawnOptions {
    Stdio stdin_mode = Stdio::Inherit;
    Stdio stdout_mode = Stdio::Inherit;
    Stdio stderr_mode = Stdio::Inherit;
    bool new_process_group = false;  // the child leads a group whose id is its own pid
    // The child leads its own group, and that group is ended when the program is ended by SIGINT,
    // SIGTERM or SIGHUP, until the child is reaped (platform/os/termination_signals.hpp).
    bool ends_with_program = false;
};

// A started program as the code that started it sees it: asked whether it ended, waited for,
// signalled. The real one is ChildProcess; tests hand in doubles through the tool runner.
class RunningChild {
public:
    virtual ~RunningChild() = default;
    virtual pid_t pid() const = 0;
    // Without waiting: the raw wait status once the child has exited, none while it runs.
    virtual Result<std::optional<int>> try_wait() = 0;
    // Waits for the child to end and returns the raw wait status.
    virtual Result<int> wait() = 0;
    // Sends a signal to the child (or to its group when `group` is set). Errors are ignored.
    virtual void signal(int signo, bool group = false) const = 0;
    virtual void close_pipes() = 0;
};

// An owned child. Dropping it closes the pipes it holds; it neither signals nor reaps the child.
class ChildProcess final : public RunningChild {
public:
    ChildProcess() = default;
    ChildProcess(pid_t pid, int stdout_fd, int stderr_fd);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() override;

    pid_t pid() const override { return pid_; }
    int stdout_fd() const { return stdout_fd_; }
    int stderr_fd() const { return stderr_fd_; }

    Result<std::optional<int>> try_wait() override;
    // As try_wait, and also the raw wait status of a stop (WIFSTOPPED) while a signal holds the
    // child stopped; a stopped child is not reaped.
    Result<std::optional<int>> try_wait_or_stop();
    Result<int> wait() override;
    void signal(int signo, bool group = false) const override;
    void close_pipes() override;

private:
    Result<std::optional<int>> wait_without_blocking(int options);
    void mark_reaped();

    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    bool reaped_ = false;
};

// Starts the program found on the search path. It sees only descriptors 0, 1 and 2 (as the options
// wire them); every other descriptor of this program is closed in the child.
Result<ChildProcess> spawn_process(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// Waits for the child to end and returns the raw wait status. Polls, so that a cancelled token is
// noticed: the child and the group it leads (when it leads one) are then sent `signo` once, and
// when the child has not ended 300 ms later on `clock`, both are killed. Either way the child is
// reaped before the call returns.
Result<int> wait_unless_cancelled(RunningChild& child, MonotonicClock& clock, const CancelToken* cancel, int signo);

struct ProcessOutput {
    int status = 0;  // raw wait status
    std::string out;
    std::string err;
    bool timed_out = false;
    bool too_large = false;  // an output stream passed the cap; the child, if still running, was killed
    bool stopped = false;    // a signal stopped the child of a discarding run; it was killed
};

inline constexpr size_t kDefaultMaxProcessOutput = 64u << 20;

// Runs a program with standard input from nothing, captures both output streams and waits for it.
// The run ends with the program itself: once it has ended, what it wrote is read and the call
// returns, also when something it started still holds the output open (that goes on, unread).
// The child leads a process group of its own. When the timeout passes on `clock` (zero means none) or the
// token is cancelled, the child and its group are killed, also when it has already closed its
// output; so they are when either stream grows past `max_output_bytes`, which keeps a runaway child
// from filling memory. A child stopped by a signal is waited for like a running one: the player's
// pause holds curl processes by name and resumes them later. The child is always reaped before
// the call returns.
Result<ProcessOutput> run_process(const std::vector<std::string>& argv, MonotonicClock& clock,
                                  std::chrono::milliseconds timeout = std::chrono::milliseconds(0),
                                  const CancelToken* cancel = nullptr,
                                  size_t max_output_bytes = kDefaultMaxProcessOutput);

// Runs a program with standard input from nothing and both output streams to /dev/null, and waits
// for the program itself, not for what it leaves running. The child leads a process group of its
// own, which is killed with it when the timeout passes on `clock` (zero means none), when the
// token is cancelled, or at once when the child is stopped by a signal (`stopped`): nothing here
// resumes it. A child that ends by itself is reaped and its group left alone. The output fields
// stay empty.
Result<ProcessOutput> run_process_discarding_output(const std::vector<std::string>& argv, MonotonicClock& clock,
                                                    std::chrono::milliseconds timeout,
                                                    const CancelToken* cancel = nullptr);

// True when the raw wait status reports a normal exit with status 0.
bool exited_successfully(int wait_status);
// "ExitStatus(unix_wait_status(N))", the form the log lines print a raw wait status in.
std::string format_wait_status(int wait_status);

}  // namespace wavelark
