#pragma once
// Fallible steps return a Result: a value, or an Error that says what kind of step failed and
// carries the text that log lines and status texts show. An optional stays where "none" is an
// ordinary answer rather than a failure.
//
// Exceptions are not a way of reporting failures here: a job catches them once, at its boundary
// (`catch_at_job_boundary`), so that one that escapes anyway still ends in the job's own result.
#include <cstdint>
#include <exception>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace wavelark {

enum class ErrorKind : uint8_t {
    Io,         // the operating system refused: a file, a folder, a child process, a device
    Network,    // no usable answer arrived: connection, TLS, timeout, an answer over its size cap
    BadData,    // what arrived or was read is not in the expected shape
    Cancelled,  // the runtime is shutting down
    Unexpected, // an exception that escaped to a job's boundary
};

struct Error {
    ErrorKind kind;
    std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
    return std::unexpected(Error{kind, std::move(message)});
}

// The operating system's text for an errno value ("No such file or directory").
std::string errno_text(int err);

namespace detail {
template <class R>
struct AsResult {
    using type = Result<R>;
};
template <class T>
struct AsResult<Result<T>> {
    using type = Result<T>;
};
}  // namespace detail

// Runs a job's work; an exception it lets escape becomes an Unexpected error carrying the
// exception's text ("unknown failure" for one that is not a std::exception). A work that returns a
// Result has its own errors passed through as they are. Only a job's outermost code calls this.
template <class F>
auto catch_at_job_boundary(F&& work) -> typename detail::AsResult<std::invoke_result_t<F>>::type {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            std::forward<F>(work)();
            return {};
        } else {
            return std::forward<F>(work)();
        }
    } catch (const std::exception& error) {
        return fail(ErrorKind::Unexpected, error.what());
    } catch (...) {
        return fail(ErrorKind::Unexpected, "unknown failure");
    }
}

}  // namespace wavelark
