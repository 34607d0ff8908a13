#pragma once
// A cpp-httplib server, plain or TLS, on 127.0.0.1 and a free port, served from its own thread
// until the object goes. Register the handlers on http(), then start().
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace wavelark::test {

struct ServerCertificate {
    std::string cert;  // PEM files
    std::string key;
};

class LocalServer {
public:
    explicit LocalServer(const std::optional<ServerCertificate>& tls = std::nullopt) {
        if (tls) {
            server_ = std::make_unique<httplib::SSLServer>(tls->cert.c_str(), tls->key.c_str());
            if (!server_->is_valid()) throw std::runtime_error("TLS server could not load its certificate");
            scheme_ = "https";
        } else {
            server_ = std::make_unique<httplib::Server>();
            scheme_ = "http";
        }
    }
    ~LocalServer() { stop(); }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    httplib::Server& http() { return *server_; }

    void start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("could not bind a test server");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() only reaches a server whose accept loop is running.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_->is_running()) {
            if (std::chrono::steady_clock::now() > give_up) throw std::runtime_error("test server did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }

    int port() const { return port_; }
    std::string base_url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

    // Handlers that wait use this, so that stopping the server never waits long.
    void wait_unless_stopping(std::chrono::milliseconds duration) const {
        const auto until = std::chrono::steady_clock::now() + duration;
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

}  // namespace wavelark::test
