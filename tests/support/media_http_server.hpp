#pragma once
// A real HTTP server on 127.0.0.1 with a free port, running on its own thread for one test.
// Every request is recorded so tests can check paths, queries and headers.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/local_server.hpp"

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
        server_.http().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                std::string target = req.target;
                auto q = target.find('?');
                requests_.push_back({req.path, q == std::string::npos ? "" : target.substr(q + 1),
                                     req.get_header_value("User-Agent"), req.headers});
            }
            handler_(req, res);
        });
        server_.start();
    }

    std::string base_url() const { return server_.base_url(); }
    // For handlers that delay their answer: the wait ends early once the server stops.
    void wait_unless_stopping(std::chrono::milliseconds duration) const { server_.wait_unless_stopping(duration); }
    std::vector<RecordedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    Handler handler_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    LocalServer server_;  // last: stopped before the records and the handler go
};

}  // namespace wavelark::test
