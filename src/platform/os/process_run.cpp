// Runs of a program to its end, its output captured or discarded. Either run ends with the program
// itself: a child it leaves behind (a display script's background part, say) may keep the output
// open for as long as it likes without holding the caller.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>

#include "platform/os/child_wait.hpp"
#include "platform/os/process.hpp"

namespace wavelark {
namespace {

std::optional<MonotonicClock::Instant> deadline_after(MonotonicClock& clock, std::chrono::milliseconds timeout) {
    if (timeout.count() <= 0) return std::nullopt;
    return clock.now() + timeout;
}

// The child's two output streams as this side reads them: each until its end of file, both held
// to the cap.
class OutputReader {
public:
    OutputReader(const ChildProcess& child, ProcessOutput& output, size_t cap)
        : fds_{child.stdout_fd(), child.stderr_fd()},
          sinks_{&output.out, &output.err},
          open_{fds_[0] >= 0, fds_[1] >= 0},
          cap_(cap),
          output_(output) {}

    // Waits until a stream has something, `wake_fd` is readable or `until` has passed on `clock`,
    // then reads one piece of each stream that has something. Returns whether anything was ready.
    bool read_some(MonotonicClock& clock, MonotonicClock::Instant until, int wake_fd) {
        pollfd pfds[3];
        int stream_of[2];
        nfds_t count = 0;
        for (int stream = 0; stream < 2; ++stream) {
            if (!open_[stream]) continue;
            pfds[count] = {fds_[stream], POLLIN, 0};
            stream_of[count++] = stream;
        }
        const nfds_t streams = count;
        if (wake_fd >= 0) pfds[count++] = {wake_fd, POLLIN, 0};
        const int ready = clock.poll_until(std::span(pfds, count), until);
        if (ready < 0) {
            if (errno != EINTR) clock.sleep_until(until);  // tried again after the pause
            return false;
        }
        for (nfds_t k = 0; k < streams && !output_.too_large; ++k) {
            if (pfds[k].revents != 0) read_piece(stream_of[k]);
        }
        return ready > 0;
    }

    // Reads what the streams hold now and no more: once the child has ended, whatever still holds
    // a stream open may write to it later or never close it.
    void read_what_is_there() {
        for (int stream = 0; stream < 2 && !output_.too_large; ++stream) {
            if (!open_[stream]) continue;
            int held = 0;
            if (::ioctl(fds_[stream], FIONREAD, &held) != 0) continue;
            while (held > 0 && open_[stream] && !output_.too_large) held -= read_piece(stream, static_cast<size_t>(held));
        }
    }

private:
    // Reads once from a stream that has something to read (so the read does not wait) and
    // returns the number of bytes it got.
    int read_piece(int stream, size_t most = sizeof(buffer_)) {
        const ssize_t got = ::read(fds_[stream], buffer_, std::min(most, sizeof(buffer_)));
        if (got < 0) {
            if (errno != EINTR && errno != EAGAIN) open_[stream] = false;
            return 0;
        }
        if (got == 0) {
            open_[stream] = false;
            return 0;
        }
        std::string& sink = *sinks_[stream];
        if (sink.size() + static_cast<size_t>(got) > cap_) {
            output_.too_large = true;
            return 0;
        }
        sink.append(buffer_, static_cast<size_t>(got));
        return static_cast<int>(got);
    }

    int fds_[2];
    std::string* sinks_[2];
    bool open_[2];
    size_t cap_;
    ProcessOutput& output_;
    char buffer_[16384];
};

// Ends a run whose child is still there: it and its group are killed and it is reaped.
Result<ProcessOutput> killed(ChildProcess& child, ProcessOutput output) {
    auto status = kill_and_reap(child);
    if (!status) return std::unexpected(status.error());
    output.status = *status;
    return output;
}

}  // namespace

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
    const auto deadline = deadline_after(clock, timeout);
    OutputReader reader(child, output, max_output_bytes);
    const CancelWake wake(cancel);
    // The streams are read as they fill; between reads the child is looked at, since an end of
    // file comes only once everything that holds the streams has let go of them.
    std::chrono::milliseconds pause = kFirstLook;
    while (!output.too_large) {
        auto ended = child.try_wait();
        if (!ended) return std::unexpected(ended.error());
        if (*ended) {
            // All it wrote is in the streams by now.
            reader.read_what_is_there();
            output.status = **ended;
            return output;
        }
        const auto now = clock.now();
        if ((cancel != nullptr && cancel->cancelled()) || (deadline && now >= *deadline)) {
            output.timed_out = true;
            break;
        }
        auto until = now + pause;
        if (deadline) until = std::min(until, *deadline);
        if (!reader.read_some(clock, until, wake.fd())) pause = longer_look(pause);
    }
    return killed(child, std::move(output));
}

Result<ProcessOutput> run_process_discarding_output(const std::vector<std::string>& argv, MonotonicClock& clock,
                                                    std::chrono::milliseconds timeout, const CancelToken* cancel) {
    SpawnOptions options;
    options.stdin_mode = Stdio::Null;
    options.stdout_mode = Stdio::Null;
    options.stderr_mode = Stdio::Null;
    options.new_process_group = true;
    auto spawned = spawn_process(argv, options);
    if (!spawned) return std::unexpected(spawned.error());
    ChildProcess child = std::move(*spawned);

    const CancelWake wake(cancel);
    auto ended = wait_within([&child] { return child.try_wait_or_stop(); }, clock, deadline_after(clock, timeout),
                             cancel, wake.fd());
    if (!ended) return std::unexpected(ended.error());
    ProcessOutput output;
    if (*ended && !WIFSTOPPED(**ended)) {
        output.status = **ended;
        return output;
    }
    output.stopped = ended->has_value();
    output.timed_out = !output.stopped;
    return killed(child, std::move(output));
}

}  // namespace wavelark
