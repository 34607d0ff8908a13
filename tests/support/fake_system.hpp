#pragma once
// A recording double of the outside world the player, the device commands and the curl and
// yt-dlp jobs reach through their seams: a tool runner that starts no process and a clock whose
// sleeps only move its time. Everything that happens (tool runs, starts, sleeps, signals, waits)
// lands in one log, in order, so a test compares exact argument lists, orders and waits without
// waiting itself. Guarded by a mutex: the mixer thread reaches it beside the test.
#include <poll.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/clock.hpp"
#include "platform/os/tool_runner.hpp"

namespace wavelark::test {

using Call = std::vector<std::string>;  // program name, then its arguments

// Log entries that are not tool runs; their first word cannot be a program name.
inline Call slept(std::chrono::milliseconds duration) { return {"<sleep>", std::to_string(duration.count()) + "ms"}; }
inline Call signalled(int signo, bool group) {
    return {"<signal>", sigabbrev_np(signo) ? sigabbrev_np(signo) : std::to_string(signo), group ? "group" : "child"};
}
inline Call waited() { return {"<wait>"}; }

class FakeSystem {
public:
    using Instant = MonotonicClock::Instant;
    using Answer = std::function<Result<ProcessOutput>(const Call&)>;

    // A started program: it runs until the test ends it (exit) or it is waited for, which a
    // fatal signal sent before lets end with that signal. A fatal signal sent to the child alone
    // (not its group) ends it at once, as a waiting caller that kills it expects.
    struct Child {
        pid_t pid = 0;
        Call argv;
        SpawnOptions options;
        std::optional<int> exit_status;  // raw wait status once ended by itself
        int fatal_signal = 0;
        bool reaped = false;
    };

    struct Run {
        Call argv;
        RunLimits limits;
    };

    FakeSystem() : state_(std::make_shared<State>()) {
        clock = std::make_shared<TestClock>(state_);
        tools = std::make_shared<Tools>(state_, clock);
    }

    // The answer of every later run of `program` (by its first argument); the default is an exit
    // status of 0 and no output.
    void answer(const std::string& program, Answer answer) {
        std::lock_guard lock(state_->mutex);
        state_->answers[program] = std::move(answer);
    }
    // Runs and starts of `program` fail as for a program that is not there.
    void remove(const std::string& program) {
        answer(program, [](const Call&) -> Result<ProcessOutput> { return fail(ErrorKind::Io, "No such file or directory"); });
    }

    std::vector<Call> log() const {
        std::lock_guard lock(state_->mutex);
        return state_->log;
    }
    void clear_log() {
        std::lock_guard lock(state_->mutex);
        state_->log.clear();
    }
    std::vector<Run> runs() const {
        std::lock_guard lock(state_->mutex);
        return state_->runs;
    }
    std::vector<Child> children() const {
        std::lock_guard lock(state_->mutex);
        std::vector<Child> copies;
        for (const auto& child : state_->children) copies.push_back(*child);
        return copies;
    }

    // The latest started child ends by itself with the raw wait status.
    void end_child(int wait_status) {
        std::lock_guard lock(state_->mutex);
        state_->children.back()->exit_status = wait_status;
    }

    // Waits (a few seconds at most) until the log holds `count` entries equal to `entry`: the
    // mixer thread's commands come after the call that started it.
    bool wait_for(const Call& entry, size_t count = 1) const {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::seconds(10), [&] {
            size_t seen = 0;
            for (const auto& logged : state_->log) seen += logged == entry ? 1 : 0;
            return seen >= count;
        });
    }

    Instant now() const { return clock->now(); }
    // Moves the clock without a sleep being logged; a negative step sets it back.
    void advance(std::chrono::steady_clock::duration step) {
        std::lock_guard lock(state_->mutex);
        state_->now += step;
    }

    std::shared_ptr<ToolRunner> tools;
    std::shared_ptr<MonotonicClock> clock;

private:
    struct State {
        mutable std::mutex mutex;
        mutable std::condition_variable changed;
        std::vector<Call> log;
        std::vector<Run> runs;
        std::vector<std::shared_ptr<Child>> children;
        std::map<std::string, Answer> answers;
        // An arbitrary start, far from the epoch, so that instants before it are valid too.
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
        pid_t next_pid = 4000;

        void append(Call entry) {
            log.push_back(std::move(entry));
            changed.notify_all();
        }
    };

    class FakeChild final : public RunningChild {
    public:
        FakeChild(std::shared_ptr<State> state, std::shared_ptr<Child> child)
            : state_(std::move(state)), child_(std::move(child)) {}
        pid_t pid() const override { return child_->pid; }
        Result<std::optional<int>> try_wait() override {
            std::lock_guard lock(state_->mutex);
            if (child_->reaped) return fail(ErrorKind::Io, "no child process");
            if (!child_->exit_status) return std::optional<int>{};
            child_->reaped = true;
            return std::optional<int>{*child_->exit_status};
        }
        Result<int> wait() override {
            std::lock_guard lock(state_->mutex);
            state_->append(waited());
            if (child_->reaped) return fail(ErrorKind::Io, "no child process");
            child_->reaped = true;
            if (child_->exit_status) return *child_->exit_status;
            return child_->fatal_signal;  // a raw wait status of "ended by this signal"
        }
        void signal(int signo, bool group) const override {
            std::lock_guard lock(state_->mutex);
            if (child_->reaped) return;
            state_->append(signalled(signo, group));
            if (signo == SIGTERM || signo == SIGKILL) {
                child_->fatal_signal = signo;
                if (!group && !child_->exit_status) child_->exit_status = signo;  // the raw status of that death
            }
        }
        void close_pipes() override {}

    private:
        std::shared_ptr<State> state_;
        std::shared_ptr<Child> child_;
    };

    class Tools final : public ToolRunner {
    public:
        Tools(std::shared_ptr<State> state, std::shared_ptr<MonotonicClock> clock)
            : state_(std::move(state)), clock_(std::move(clock)) {}
        Result<ProcessOutput> run(const Call& argv, const RunLimits& limits) override {
            std::unique_lock lock(state_->mutex);
            state_->append(argv);
            state_->runs.push_back({argv, limits});
            auto answer = state_->answers.find(argv.front());
            if (answer == state_->answers.end()) return ProcessOutput{};
            Answer respond = answer->second;
            lock.unlock();  // an answer may take its time, as a real program would
            return respond(argv);
        }
        Result<std::unique_ptr<RunningChild>> spawn(const Call& argv, const SpawnOptions& options) override {
            std::lock_guard lock(state_->mutex);
            state_->append(argv);
            auto answer = state_->answers.find(argv.front());
            if (answer != state_->answers.end()) {
                auto outcome = answer->second(argv);
                if (!outcome) return std::unexpected(outcome.error());
            }
            auto child = std::make_shared<Child>();
            child->pid = state_->next_pid++;
            child->argv = argv;
            child->options = options;
            state_->children.push_back(child);
            return std::make_unique<FakeChild>(state_, child);
        }
        MonotonicClock& clock() override { return *clock_; }

    private:
        std::shared_ptr<State> state_;
        std::shared_ptr<MonotonicClock> clock_;
    };

    class TestClock final : public MonotonicClock {
    public:
        explicit TestClock(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Instant now() override {
            std::lock_guard lock(state_->mutex);
            return state_->now;
        }
        void sleep_for(std::chrono::milliseconds duration) override {
            std::lock_guard lock(state_->mutex);
            state_->append(slept(duration));
            state_->now += duration;
        }
        // Logged as the sleep it stands for; a deadline already passed neither sleeps nor logs.
        void sleep_until(Instant deadline) override {
            std::lock_guard lock(state_->mutex);
            if (deadline <= state_->now) return;
            state_->append(slept(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - state_->now)));
            state_->now = deadline;
        }
        // Looks at the descriptors without waiting; when none is ready, the time moves to the
        // deadline, unlogged. Without a deadline it waits for a descriptor as the real clock does.
        int poll_until(std::span<pollfd> fds, std::optional<Instant> deadline) override {
            const int ready = ::poll(fds.data(), fds.size(), deadline ? 0 : -1);
            if (ready != 0 || !deadline) return ready;
            std::lock_guard lock(state_->mutex);
            state_->now = std::max(state_->now, *deadline);
            return 0;
        }

    private:
        std::shared_ptr<State> state_;
    };

    std::shared_ptr<State> state_;
};

}  // namespace wavelark::test
