/*
 * Starts child programs with posix_spawnp and owns their pid and output pipes through
 * ChildProcess. spawn_process sets a clean signal state, an optional new process group led by the
 * child, standard streams wired to inherit, /dev/null or a pipe, and every other descriptor
 * closed. The waits reap the child at most once and refuse after that, and signals are dropped
 * once it is reaped. wait_unless_cancelled builds on the looks and kill of child_wait.
 */
#include "platform/os/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "platform/os/child_wait.hpp"
#include "platform/os/termination_signals.hpp"

extern char** environ;

namespace wavelark {
namespace {

// Resets to -1 so a second call, or a later destructor, never closes a number that may by then
// belong to another open file.
void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// How long a child sent the caller's signal on cancellation has to end by it before SIGKILL follows.
constexpr std::chrono::milliseconds kEndGrace{300};

// Owns both ends until they are handed off; an end that is moved elsewhere must be set to -1
// first, or the destructor closes it.
struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() {
        close_fd(read);
        close_fd(write);
    }
};

Result<> make_pipe(Pipe& pipe) {
    int fds[2];
    // O_CLOEXEC keeps these ends out of the child; only the dup2 copy on a standard stream, which
    // does not carry close-on-exec, survives the exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(ErrorKind::Io, errno_text(errno));
    pipe.read = fds[0];
    pipe.write = fds[1];
    return {};
}

}  // namespace

ChildProcess::ChildProcess(pid_t pid, int stdout_fd, int stderr_fd)
    : pid_(pid), stdout_fd_(stdout_fd), stderr_fd_(stderr_fd) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), stdout_fd_(other.stdout_fd_), stderr_fd_(other.stderr_fd_), reaped_(other.reaped_) {
    // A pid of -1 makes every wait on the moved-from object fail and every signal from it a no-op.
    other.pid_ = -1;
    other.stdout_fd_ = -1;
    other.stderr_fd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        close_pipes();
        pid_ = other.pid_;
        stdout_fd_ = other.stdout_fd_;
        stderr_fd_ = other.stderr_fd_;
        reaped_ = other.reaped_;
        other.pid_ = -1;
        other.stdout_fd_ = -1;
        other.stderr_fd_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() { close_pipes(); }

void ChildProcess::close_pipes() {
    close_fd(stdout_fd_);
    close_fd(stderr_fd_);
}

Result<std::optional<int>> ChildProcess::try_wait() { return wait_without_blocking(0); }

Result<std::optional<int>> ChildProcess::try_wait_or_stop() { return wait_without_blocking(WUNTRACED); }

Result<std::optional<int>> ChildProcess::wait_without_blocking(int options) {
    // The same guard as in wait(): after reaping, the pid may belong to another process.
    if (pid_ <= 0 || reaped_) return fail(ErrorKind::Io, "no child process");
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, WNOHANG | options);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return fail(ErrorKind::Io, errno_text(errno));
    // waitpid with WNOHANG gives 0 while the child runs on, which comes back as an empty status.
    if (r == 0) return std::optional<int>{};
    // A stop reported under WUNTRACED leaves the child waitable, so only an exit or a death by
    // signal counts as reaped.
    if (!WIFSTOPPED(status)) mark_reaped();
    return std::optional<int>{status};
}

Result<int> ChildProcess::wait() {
    if (pid_ <= 0 || reaped_) return fail(ErrorKind::Io, "no child process");
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return fail(ErrorKind::Io, errno_text(errno));
    mark_reaped();
    return status;
}

// Once reaped, the id may be given to another process: the group is no longer this child's.
void ChildProcess::mark_reaped() {
    reaped_ = true;
    forget_group_on_termination(pid_);
}

void ChildProcess::signal(int signo, bool group) const {
    if (pid_ <= 0 || reaped_) return;
    ::kill(group ? -pid_ : pid_, signo);
}

Result<ChildProcess> spawn_process(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty()) return fail(ErrorKind::Io, "empty command line");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    struct Cleanup {
        posix_spawn_file_actions_t* a;
        posix_spawnattr_t* b;
        ~Cleanup() {
            posix_spawn_file_actions_destroy(a);
            posix_spawnattr_destroy(b);
        }
    } cleanup{&actions, &attr};

    // The child starts with default signal dispositions and an empty mask, whatever the parent set.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr, &empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 makes the child the leader of a new group with its own pid as the id, which is what
    // the group signals rely on.
    if (options.new_process_group || options.ends_with_program) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);

    Pipe out_pipe, err_pipe;
    // For a pipe, the child's end is duplicated onto the standard stream and the parent keeps the
    // other end.
    auto wire = [&](Stdio mode, int target, Pipe& pipe, bool input) -> Result<> {
        switch (mode) {
            case Stdio::Inherit:
                return {};
            case Stdio::Null:
                posix_spawn_file_actions_addopen(&actions, target, "/dev/null", input ? O_RDONLY : O_WRONLY, 0);
                return {};
            case Stdio::Pipe: {
                auto made = make_pipe(pipe);
                if (!made) return made;
                posix_spawn_file_actions_adddup2(&actions, input ? pipe.read : pipe.write, target);
                return {};
            }
        }
        return {};
    };
    Pipe in_pipe;  // an input pipe would need a writer; callers use Null or Inherit for input
    // Refused before any pipe is made, so nothing is left to close.
    if (options.stdin_mode == Stdio::Pipe) return fail(ErrorKind::Io, "piped standard input is not supported");
    if (auto r = wire(options.stdin_mode, STDIN_FILENO, in_pipe, true); !r) return std::unexpected(r.error());
    if (auto r = wire(options.stdout_mode, STDOUT_FILENO, out_pipe, false); !r) return std::unexpected(r.error());
    if (auto r = wire(options.stderr_mode, STDERR_FILENO, err_pipe, false); !r) return std::unexpected(r.error());
    // The child gets its three standard streams and nothing else: not the sockets of running jobs,
    // nor descriptors a library opened without close-on-exec, nor those this program inherited.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    // posix_spawnp returns its error number instead of setting errno.
    if (rc != 0) return fail(ErrorKind::Io, errno_text(rc));

    if (options.ends_with_program) end_group_on_termination(pid);
    // With the write ends closed here, a read on a pipe sees end-of-file once the child and
    // whatever it hands them to have closed theirs.
    close_fd(out_pipe.write);
    close_fd(err_pipe.write);
    ChildProcess child(pid, out_pipe.read, err_pipe.read);
    // The read ends now belong to the child object, so the Pipe destructors must not close them.
    out_pipe.read = -1;
    err_pipe.read = -1;
    return child;
}

// Waits without bound until the child ends or cancel is set. On cancellation it sends signo to the
// group and to the child, allows 300 ms for them to end, then kills and reaps. The result is
// always a raw wait status.
Result<int> wait_unless_cancelled(RunningChild& child, MonotonicClock& clock, const CancelToken* cancel, int signo) {
    const CancelWake wake(cancel);
    const ChildLook look = [&child] { return child.try_wait(); };
    auto ended = wait_within(look, clock, std::nullopt, cancel, wake.fd());
    if (!ended) return std::unexpected(ended.error());
    if (*ended) return **ended;
    child.signal(signo, true);
    child.signal(signo);
    // No token is passed here: the one already set would end this grace wait at once.
    ended = wait_within(look, clock, clock.now() + kEndGrace, nullptr, -1);
    if (!ended) return std::unexpected(ended.error());
    if (*ended) return **ended;
    return kill_and_reap(child);
}

// A child killed by a signal, or one that exits with any code other than 0, is not a success.
bool exited_successfully(int wait_status) { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }

std::string format_wait_status(int wait_status) {
    return "ExitStatus(unix_wait_status(" + std::to_string(wait_status) + "))";
}

}  // namespace wavelark
