#pragma once
// Runs the real binary with its standard input on a pipe the test writes to, its output streams in
// files, a chosen environment and working folder. A child still running when the test is done is
// killed: the test started it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wavelark::test {

class InputBinaryRun {
public:
    InputBinaryRun(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd,
                   const std::string& stdout_path, const std::string& stderr_path) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        stdin_fd_ = fds[1];
        if (rc != 0) {
            ::close(stdin_fd_);
            throw std::runtime_error("posix_spawn failed");
        }
    }
    ~InputBinaryRun() {
        close_stdin();
        if (!status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    InputBinaryRun(const InputBinaryRun&) = delete;
    InputBinaryRun& operator=(const InputBinaryRun&) = delete;

    pid_t pid() const { return pid_; }

    // False once the child has closed its end (it ended).
    bool write(std::string_view bytes) {
        if (stdin_fd_ < 0) return false;
        return ::write(stdin_fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    void close_stdin() {
        if (stdin_fd_ >= 0) ::close(stdin_fd_);
        stdin_fd_ = -1;
    }
    // The raw wait status once the child has ended, without waiting.
    std::optional<int> poll() {
        if (status_) return status_;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return status_;
    }
    std::optional<int> wait(std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!poll() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return status_;
    }

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    std::optional<int> status_;
};

}  // namespace wavelark::test
