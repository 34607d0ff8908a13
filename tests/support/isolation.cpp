#include "support/isolation.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace wavelark::test {
namespace {

constexpr const char* kIsolatedVariable = "WAVELARK_TEST_ISOLATED";

[[noreturn]] void fail(const char* step) {
    std::fprintf(stderr, "test isolation: %s failed: %s\n", step, std::strerror(errno));
    _exit(1);
}

// Ends this process the way the child with `status` ended. Only a process outside the namespace
// can end by a signal it raises (the namespace's init ignores them).
[[noreturn]] void end_like(int status) {
    if (WIFSIGNALED(status)) {
        const int signo = WTERMSIG(status);
        ::signal(signo, SIG_DFL);
        ::raise(signo);
        _exit(128 + signo);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

pid_t fork_or_fail() {
    const pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    return pid;
}

void write_status(int fd, int status) {
    const ssize_t written = ::write(fd, &status, sizeof status);
    (void)written;  // the parent falls back to the init's own status
}

// The namespace's init: a private /proc and /tmp, then the tests in a child of their own; orphans
// of the tests are reaped here. Returns in that child; the init itself never returns.
void run_namespace_init(int status_fd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a killed test run takes the whole namespace with it
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("making mounts private");
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) fail("mounting /proc");
    if (::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) fail("mounting /tmp");
    ::setenv(kIsolatedVariable, "1", 1);

    const pid_t tests = fork_or_fail();
    if (tests == 0) {
        ::close(status_fd);
        return;
    }
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended == tests) {
            write_status(status_fd, status);
            _exit(0);  // ending the init ends every process still in the namespace
        }
        if (ended < 0 && errno != EINTR) fail("waiting for the tests");
    }
}

}  // namespace

bool running_isolated() { return std::getenv(kIsolatedVariable) != nullptr; }

void enter_private_namespace(int argc, char** argv) {
    if (running_isolated()) return;  // a death test's fresh copy of the program, already inside
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--gtest_list_tests")) return;
    }
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) return;  // not allowed here: run as we are

    int status_pipe[2];
    if (::pipe2(status_pipe, O_CLOEXEC) != 0) fail("pipe");
    const pid_t init = fork_or_fail();
    if (init == 0) {
        ::close(status_pipe[0]);
        run_namespace_init(status_pipe[1]);
        return;
    }
    ::close(status_pipe[1]);
    int init_status = 0;
    while (::waitpid(init, &init_status, 0) < 0) {
        if (errno != EINTR) fail("waiting for the namespace");
    }
    int tests_status = 0;
    if (::read(status_pipe[0], &tests_status, sizeof tests_status) == static_cast<ssize_t>(sizeof tests_status)) {
        end_like(tests_status);
    }
    end_like(init_status);
}

}  // namespace wavelark::test
