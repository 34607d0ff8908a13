#pragma once
// Where a background job hands its result. The job knows only its own result type; whoever starts
// the job decides where results go (the main task turns each sink into a sender of its message
// channel). `send` may wait, as a bounded channel behind it may be full, and returns false when the
// result was dropped because nobody receives any longer.
#include <functional>
#include <utility>

namespace wavelark {

template <class T>
class Sink {
public:
    explicit Sink(std::function<bool(T)> deliver) : deliver_(std::move(deliver)) {}

    bool send(T result) const { return deliver_(std::move(result)); }

private:
    std::function<bool(T)> deliver_;
};

}  // namespace wavelark
