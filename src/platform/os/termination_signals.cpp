#include "platform/os/termination_signals.hpp"

#include <poll.h>
#include <signal.h>

#include <atomic>
#include <mutex>

namespace wavelark {
namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kGraceMs = 30;

// The one piece of process-wide state here: a signal handler can reach nothing else.
std::atomic<pid_t> recorded_group{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler may only touch lock-free atomics");

// Only async-signal-safe calls: kill, poll, sigaction and raise.
extern "C" void end_group_then_program(int signo) {
    const pid_t group = recorded_group.load();
    if (group > 0) {
        ::kill(-group, SIGTERM);
        ::kill(-group, SIGCONT);  // a paused group acts on the SIGTERM only once it runs
        ::poll(nullptr, 0, kGraceMs);
        ::kill(-group, SIGKILL);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signo, &fallback, nullptr);
    // Blocked until the handler returns, then delivered with its default effect: the program ends
    // by this signal, as it would have without the handler.
    ::raise(signo);
}

void install_handlers() {
    struct sigaction action {};
    action.sa_handler = end_group_then_program;
    sigemptyset(&action.sa_mask);
    for (int signo : kTerminationSignals) sigaddset(&action.sa_mask, signo);
    action.sa_flags = SA_RESTART;
    for (int signo : kTerminationSignals) {
        // A signal the program was started with ignored (nohup, a background job) stays ignored.
        struct sigaction current {};
        if (::sigaction(signo, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(signo, &action, nullptr);
    }
}

}  // namespace

void end_group_on_termination(pid_t group) {
    static std::once_flag installed;
    std::call_once(installed, install_handlers);
    recorded_group.store(group);
}

void forget_group_on_termination(pid_t group) {
    pid_t expected = group;
    recorded_group.compare_exchange_strong(expected, 0);
}

}  // namespace wavelark
