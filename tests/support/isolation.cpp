#include "support/isolation.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/private_mounts.hpp"
#include "support/test_paths.hpp"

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

// The namespace's init: a private /proc, then the tests in a child of their own; orphans of the
// tests are reaped here. Returns in that child; the init itself never returns.
void run_namespace_init(int status_fd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a killed test run takes the whole namespace with it
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) fail("mounting /proc");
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

std::string absolute(const std::string& path) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// The folders the tests read from or run in: the working folder, the test program's, the program
// under test's, and the checkout.
std::vector<std::string> needed_folders(const char* argv0) {
    std::vector<std::string> folders;
    std::error_code error;
    const auto working = std::filesystem::current_path(error);
    if (!error) folders.push_back(absolute(working.string()));
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error && std::string_view(argv0).find('/') != std::string_view::npos) self = argv0;
    if (!self.empty()) folders.push_back(absolute(self.parent_path().string()));
    folders.push_back(absolute(std::filesystem::path(program_under_test()).parent_path().string()));
    folders.push_back(absolute(source_dir().string()));
    return folders;
}

std::string scratch_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && *tmpdir != '\0' ? absolute(tmpdir) : std::string();
}

bool is_folder(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// A working folder under /tmp is reached again by its path once /tmp has changed.
void enter_working_folder(const std::string& path) {
    if (!path.empty() && ::chdir(path.c_str()) != 0) fail("entering the working folder again");
}

}  // namespace

bool running_isolated() { return std::getenv(kIsolatedVariable) != nullptr; }

void enter_private_namespace(int argc, char** argv) {
    if (running_isolated()) return;  // a death test's fresh copy of the program, already inside
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--gtest_list_tests")) return;
    }
    std::error_code error;
    const std::string working = std::filesystem::current_path(error).string();
    // Where a step is not allowed here, or cannot be done safely, the tests run as they are. The
    // folders are named before the namespace changes: inside a chroot, /proc/self/exe names the
    // program by its path outside the chroot once the mount namespace is a new one. The PID
    // namespace comes last, since once it exists the next child must be its init.
    TmpPlan plan;
    if (!is_folder("/proc") || !plan_private_tmp(needed_folders(argv[0]), scratch_folder(), plan)) return;
    if (::unshare(CLONE_NEWNS) != 0 || !make_mounts_private() || !mount_private_tmp(plan)) return;
    enter_working_folder(working);
    if (::unshare(CLONE_NEWPID) != 0) {
        ::umount2("/tmp", MNT_DETACH);
        enter_working_folder(working);
        return;
    }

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
