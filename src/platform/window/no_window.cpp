// Builds without a window library (the static device executables): opening a window always fails,
// and the program runs on headless.
#include "platform/window/window.hpp"

namespace wavelark {

Result<std::unique_ptr<Window>> open_window(const std::string&, uint32_t, uint32_t, uint32_t,
                                            std::shared_ptr<MonotonicClock>) {
    return fail(ErrorKind::Io, "this build has no window support");
}

}  // namespace wavelark
