#pragma once
// A value behind a read-write lock. Readers share it; a writer has it alone. Guards release on scope exit.
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace wavelark {

template <class T>
class RwLock {
public:
    RwLock() = default;
    explicit RwLock(T value) : value_(std::move(value)) {}

    class ReadGuard {
    public:
        explicit ReadGuard(const RwLock& owner) : lock_(owner.mutex_), value_(&owner.value_) {}
        const T& operator*() const { return *value_; }
        const T* operator->() const { return value_; }

    private:
        std::shared_lock<std::shared_mutex> lock_;
        const T* value_;
    };

    class WriteGuard {
    public:
        explicit WriteGuard(RwLock& owner) : lock_(owner.mutex_), value_(&owner.value_) {}
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        std::unique_lock<std::shared_mutex> lock_;
        T* value_;
    };

    ReadGuard read() const { return ReadGuard(*this); }
    WriteGuard write() { return WriteGuard(*this); }

private:
    mutable std::shared_mutex mutex_;
    T value_{};
};

}  // namespace wavelark
