#pragma once
// A misbehaving server on 127.0.0.1 for fault-injection tests. Each connection gets the same fault:
// silence, an answer that drips one byte a second, a reset in the middle of the body, bytes that are
// neither HTTP nor TLS, or an endless body. Every wait polls the stop flag, so the destructor ends
// all connections within a fraction of a second.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wavelark::test {

enum class Fault {
    Refused,       // nothing listens on the port
    Silent,        // accepts and never answers
    Drip,          // answers with headers, then one body byte every 100 ms
    ResetMidBody,  // announces a long body, sends part of it and resets the connection
    Garbage,       // answers any request, TLS hello included, with bytes that are no protocol
    Huge,          // a 200 answer whose body never ends (stops at kHugeLimit)
};

inline const char* fault_name(Fault fault) {
    switch (fault) {
        case Fault::Refused: return "Refused";
        case Fault::Silent: return "Silent";
        case Fault::Drip: return "Drip";
        case Fault::ResetMidBody: return "ResetMidBody";
        case Fault::Garbage: return "Garbage";
        case Fault::Huge: return "Huge";
    }
    return "?";
}

class FaultServer {
public:
    // The endless body gives up here; far beyond every cap the clients set.
    static constexpr uint64_t kHugeLimit = 1ull << 30;

    explicit FaultServer(Fault fault) : fault_(fault) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw std::runtime_error("socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("bind");
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (fault_ == Fault::Refused) {
            // The port was free a moment ago and nothing listens on it now.
            ::close(listener_);
            listener_ = -1;
            return;
        }
        if (::listen(listener_, 64) != 0) throw std::runtime_error("listen");
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    ~FaultServer() {
        stop_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(mutex_);
            connections.swap(connections_);
        }
        for (auto& connection : connections) connection.join();
        if (listener_ >= 0) ::close(listener_);
    }
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    int port() const { return port_; }
    std::string http_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string https_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return accepted_.load(); }
    // The most body bytes one connection was sent.
    uint64_t most_bytes_sent() const { return most_sent_.load(); }

private:
    void accept_loop() {
        while (!stop_) {
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++accepted_;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, fd] {
                serve(fd);
                ::close(fd);
            });
        }
    }

    // Waits until the stop flag is set or `duration` has passed; true when stopped.
    bool pause(std::chrono::milliseconds duration) const {
        const auto until = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < until) {
            if (stop_) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return stop_;
    }

    // Reads until the blank line that ends a request head (or any bytes at all for Garbage).
    bool read_request(int fd) const {
        std::string head;
        char buffer[4096];
        while (!stop_) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            head.append(buffer, static_cast<size_t>(got));
            if (fault_ == Fault::Garbage || head.find("\r\n\r\n") != std::string::npos) return true;
        }
        return false;
    }

    // Sends everything unless the peer goes away or the server stops; counts what went out.
    bool send_all(int fd, std::string_view bytes, uint64_t& sent) const {
        while (!bytes.empty()) {
            if (stop_) return false;
            pollfd entry{fd, POLLOUT, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (put <= 0) return false;
            sent += static_cast<uint64_t>(put);
            bytes.remove_prefix(static_cast<size_t>(put));
        }
        return true;
    }

    void note_sent(uint64_t sent) {
        uint64_t seen = most_sent_.load();
        while (sent > seen && !most_sent_.compare_exchange_weak(seen, sent)) {
        }
    }

    void serve(int fd) {
        if (fault_ == Fault::Silent) {
            while (!pause(std::chrono::milliseconds(1000))) {
            }
            return;
        }
        if (!read_request(fd)) return;
        uint64_t head_sent = 0;
        uint64_t body_sent = 0;
        switch (fault_) {
            case Fault::Drip: {
                if (!send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n",
                              head_sent)) {
                    return;
                }
                while (!pause(std::chrono::milliseconds(100))) {
                    if (!send_all(fd, "[", body_sent)) return;
                }
                return;
            }
            case Fault::ResetMidBody: {
                std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n";
                answer += "{\"items\":[" + std::string(4000, ' ');
                if (!send_all(fd, answer, head_sent)) return;
                linger reset{1, 0};  // close with a reset instead of an orderly end
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                return;
            }
            case Fault::Garbage: {
                std::string noise;
                for (int i = 0; i < 512; ++i) noise += static_cast<char>((i * 37 + 11) & 0x7f);
                (void)send_all(fd, noise, head_sent);
                (void)pause(std::chrono::milliseconds(200));
                return;
            }
            case Fault::Huge: {
                if (!send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[",
                              head_sent)) {
                    return;
                }
                std::string block;
                while (block.size() < 65536) block += "{\"title\":\"x\",\"id\":1},";
                while (body_sent < kHugeLimit) {
                    if (!send_all(fd, block, body_sent)) break;
                }
                note_sent(body_sent);
                return;
            }
            case Fault::Refused:
            case Fault::Silent:
                return;
        }
    }

    Fault fault_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<uint64_t> most_sent_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
};

}  // namespace wavelark::test
