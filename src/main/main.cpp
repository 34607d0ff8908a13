// Wavelark: a full-screen music player for TrimUI handhelds.
#include <csignal>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "main/run_app.hpp"
#include "platform/os/allocator.hpp"
#include "platform/os/clock.hpp"
#include "platform/os/log.hpp"
#include "platform/os/process_end.hpp"

int main(int argc, char** argv) {
    // A write to a closed pipe fails with an error instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    wavelark::give_large_blocks_back_when_freed();

    std::vector<std::string> args(argv, argv + argc);
    std::unique_ptr<wavelark::Runtime> runtime;
    try {
        runtime = std::make_unique<wavelark::Runtime>();
    } catch (const std::exception& error) {
        wavelark::log_line(std::string("Failed building the Runtime: ") + error.what());
        return 1;
    }
    auto settings = std::make_shared<const wavelark::Settings>();
    const int status = wavelark::run_app(*runtime, settings, wavelark::system_monotonic_clock(), args);
    // Every job has ended and every pool thread is joined; the input threads are never joined.
    runtime->shutdown();
    wavelark::end_process(status);
}
