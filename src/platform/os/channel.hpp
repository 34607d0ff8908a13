#pragma once
// Multi-producer, single-consumer channel. Bounded channels make senders wait while the queue is
// full; unbounded ones never make them wait. When the receiver is gone every send fails and the
// value is dropped; a waiting sender is woken and fails too.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace wavelark {

namespace channel_detail {

template <class T>
struct State {
    explicit State(size_t cap) : capacity(cap) {}
    std::mutex mutex;
    std::condition_variable room;
    std::deque<T> queue;
    size_t capacity;
    bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

    // Waits while the channel is full. Returns false (dropping the value) when the receiver is gone.
    bool send(T value) const {
        if (!state_) return false;
        std::unique_lock lock(state_->mutex);
        state_->room.wait(lock, [&] {
            return !state_->receiver_alive || state_->queue.size() < state_->capacity;
        });
        if (!state_->receiver_alive) return false;
        state_->queue.push_back(std::move(value));
        return true;
    }

    // Never waits: fails when the channel is full or the receiver is gone.
    bool try_send(T value) const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive || state_->queue.size() >= state_->capacity) return false;
        state_->queue.push_back(std::move(value));
        return true;
    }

    explicit operator bool() const { return state_ != nullptr; }

private:
    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Takes the oldest message without waiting; none when the channel is empty.
    std::optional<T> try_recv() {
        if (!state_) return std::nullopt;
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) return std::nullopt;
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        state_->room.notify_one();
        return value;
    }

    size_t size() const {
        if (!state_) return 0;
        std::lock_guard lock(state_->mutex);
        return state_->queue.size();
    }

    // Drops the receiving end: queued messages are released and every later send fails.
    void close() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->queue);
        }
        state_->room.notify_all();
        state_.reset();
    }

private:
    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(size_t capacity) {
    auto state = std::make_shared<channel_detail::State<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> make_unbounded_channel() {
    return make_channel<T>(std::numeric_limits<size_t>::max());
}

}  // namespace wavelark
