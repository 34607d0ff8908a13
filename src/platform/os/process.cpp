#include "platform/os/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/os/termination_signals.hpp"

extern char** environ;

namespace wavelark {
namespace {

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}


// A descriptor that becomes readable when the token is cancelled, so that a wait on a child's
// output wakes at once instead of noticing on its next turn.
class CancelWake {
public:
    explicit CancelWake(const CancelToken* cancel) {
        if (cancel == nullptr) return;
        fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd_ < 0) return;
        registration_.emplace(cancel->on_cancel([fd = fd_] {
            const uint64_t one = 1;
            (void)!::write(fd, &one, sizeof one);
        }));
    }
    ~CancelWake() {
        registration_.reset();  // no wake-up writes to the descriptor once it is closed
        if (fd_ >= 0) ::close(fd_);
    }
    CancelWake(const CancelWake&) = delete;
    CancelWake& operator=(const CancelWake&) = delete;

    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::optional<CancelToken::Registration> registration_;
};

// The first pause between two looks at a child that has not ended yet; it doubles up to the last.
// Most tools end within a millisecond or two, and a wait of seconds costs 50 looks a second.
constexpr std::chrono::milliseconds kFirstLook{1};
constexpr std::chrono::milliseconds kLongestLook{20};
// How often a wait on a child's output looks at a cancel token that has no wake-up descriptor.
constexpr std::chrono::milliseconds kCancelLook{100};
// How long a child sent the caller's signal on cancellation has to end by it before SIGKILL follows.
constexpr std::chrono::milliseconds kEndGrace{300};

// Waits until the child has ended and reaps it: its raw wait status, or none (the child still
// runs, unreaped) once `deadline` has passed on `clock` or `cancel` is set. `wake_fd` is the cancel
// token's wake-up descriptor (-1: none), so a cancellation ends the pause at once.
Result<std::optional<int>> wait_within(RunningChild& child, MonotonicClock& clock,
                                       std::optional<MonotonicClock::Instant> deadline, const CancelToken* cancel,
                                       int wake_fd) {
    std::chrono::milliseconds pause = kFirstLook;
    for (;;) {
        auto status = child.try_wait();
        if (!status) return std::unexpected(status.error());
        if (*status) return *status;
        if (cancel != nullptr && cancel->cancelled()) return std::optional<int>{};
        const auto now = clock.now();
        auto look = now + pause;
        if (deadline) {
            if (now >= *deadline) return std::optional<int>{};
            look = std::min(look, *deadline);
        }
        pollfd wake{wake_fd, POLLIN, 0};
        (void)clock.poll_until(std::span(&wake, wake_fd >= 0 ? 1 : 0), look);
        pause = std::min(pause * 2, kLongestLook);
    }
}

// Ends the child and every process of the group it leads, then reaps it. A child that leads no
// group is not hurt by the group signal: no group has its id but its own.
Result<int> kill_and_reap(RunningChild& child) {
    child.signal(SIGKILL, true);
    child.signal(SIGKILL);
    return child.wait();  // SIGKILL cannot be caught or ignored: the end follows at once
}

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

Result<std::optional<int>> ChildProcess::try_wait() {
    if (pid_ <= 0 || reaped_) return fail(ErrorKind::Io, "no child process");
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return fail(ErrorKind::Io, errno_text(errno));
    if (r == 0) return std::optional<int>{};
    mark_reaped();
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
    if (options.new_process_group || options.ends_with_program) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);

    Pipe out_pipe, err_pipe;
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
    if (rc != 0) return fail(ErrorKind::Io, errno_text(rc));

    if (options.ends_with_program) end_group_on_termination(pid);
    close_fd(out_pipe.write);
    close_fd(err_pipe.write);
    ChildProcess child(pid, out_pipe.read, err_pipe.read);
    out_pipe.read = -1;
    err_pipe.read = -1;
    return child;
}

Result<int> wait_unless_cancelled(RunningChild& child, MonotonicClock& clock, const CancelToken* cancel, int signo) {
    const CancelWake wake(cancel);
    auto ended = wait_within(child, clock, std::nullopt, cancel, wake.fd());
    if (!ended) return std::unexpected(ended.error());
    if (*ended) return **ended;
    child.signal(signo, true);
    child.signal(signo);
    ended = wait_within(child, clock, clock.now() + kEndGrace, nullptr, -1);
    if (!ended) return std::unexpected(ended.error());
    if (*ended) return **ended;
    return kill_and_reap(child);
}

Result<ProcessOutput> run_process(const std::vector<std::string>& argv, MonotonicClock& clock,
                                  std::chrono::milliseconds timeout, const CancelToken* cancel,
                                  size_t max_output_bytes) {
    SpawnOptions options;
    options.stdin_mode = Stdio::Null;
    options.stdout_mode = Stdio::Pipe;
    options.stderr_mode = Stdio::Pipe;
    options.new_process_group = true;  // a child that outlives its bounds is ended with all it started
    auto spawned = spawn_process(argv, options);
    if (!spawned) return std::unexpected(spawned.error());
    ChildProcess child = std::move(*spawned);

    ProcessOutput output;
    const auto deadline = clock.now() + timeout;
    int fds[2] = {child.stdout_fd(), child.stderr_fd()};
    std::string* sinks[2] = {&output.out, &output.err};
    bool open[2] = {fds[0] >= 0, fds[1] >= 0};
    char buffer[16384];
    const CancelWake wake(cancel);
    while ((open[0] || open[1]) && !output.too_large) {
        if (cancel && cancel->cancelled()) {
            output.timed_out = true;
            break;
        }
        // Without a wake-up descriptor, wake regularly to notice cancellation.
        std::optional<MonotonicClock::Instant> until;
        if (wake.fd() < 0) until = clock.now() + kCancelLook;
        if (timeout.count() > 0) {
            if (clock.now() >= deadline) {
                output.timed_out = true;
                break;
            }
            until = until ? std::min(*until, deadline) : deadline;
        }
        pollfd pfds[3];
        nfds_t n = 0;
        int index[2];
        for (int i = 0; i < 2; ++i) {
            if (open[i]) {
                pfds[n] = {fds[i], POLLIN, 0};
                index[n] = i;
                ++n;
            }
        }
        const nfds_t streams = n;
        if (wake.fd() >= 0) pfds[n++] = {wake.fd(), POLLIN, 0};
        int ready = clock.poll_until(std::span(pfds, n), until);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t k = 0; k < streams; ++k) {
            if (pfds[k].revents == 0) continue;
            ssize_t got = ::read(pfds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                std::string& sink = *sinks[index[k]];
                if (sink.size() + static_cast<size_t>(got) > max_output_bytes) {
                    output.too_large = true;
                    break;
                }
                sink.append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                open[index[k]] = false;
            }
        }
    }
    child.close_pipes();
    if (!output.timed_out && !output.too_large) {
        // Closed output is not an end: the child may go on without it, and is held to the same bounds.
        std::optional<MonotonicClock::Instant> limit;
        if (timeout.count() > 0) limit = deadline;
        auto ended = wait_within(child, clock, limit, cancel, wake.fd());
        if (!ended) return std::unexpected(ended.error());
        if (*ended) {
            output.status = **ended;
            return output;
        }
        output.timed_out = true;
    }
    auto status = kill_and_reap(child);
    if (!status) return std::unexpected(status.error());
    output.status = *status;
    return output;
}

bool exited_successfully(int wait_status) { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }

std::string format_wait_status(int wait_status) {
    return "ExitStatus(unix_wait_status(" + std::to_string(wait_status) + "))";
}

}  // namespace wavelark
