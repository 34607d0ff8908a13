#pragma once
// Fallible steps return a Result: a value, or an Error carrying a message.
#include <expected>
#include <string>
#include <utility>

namespace wavelark {

struct Error {
    std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error{std::move(message)});
}

}  // namespace wavelark
