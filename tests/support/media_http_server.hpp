#pragma once
// A real HTTP server on 127.0.0.1 with a free port, running on its own thread for one test.
// Every request is recorded so tests can check paths, queries and headers.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace wavelark::test {

struct RecordedRequest {
    std::string path;
    std::string query;  // the raw query text after "?", as sent
    std::string user_agent;
    httplib::Headers headers;
};

class MediaHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit MediaHttpServer(Handler handler) : handler_(std::move(handler)) {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                std::string target = req.target;
                auto q = target.find('?');
                requests_.push_back({req.path, q == std::string::npos ? "" : target.substr(q + 1),
                                     req.get_header_value("User-Agent"), req.headers});
            }
            handler_(req, res);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("could not bind a test server");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~MediaHttpServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    MediaHttpServer(const MediaHttpServer&) = delete;
    MediaHttpServer& operator=(const MediaHttpServer&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<RecordedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    Handler handler_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace wavelark::test
