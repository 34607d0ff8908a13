#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "platform/http.hpp"

namespace wavelark {
namespace {

// A plain HTTP server on 127.0.0.1 with a few routes, on a port of its own choosing.
class LocalServer {
public:
    LocalServer() {
        server_.Get("/ok", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Seen-Agent", req.get_header_value("User-Agent"));
            res.set_header("X-Seen-Token", req.get_header_value("x-token"));
            res.set_content("hello", "text/plain");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
        server_.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1 << 20, 'x'), "text/plain");
        });
        server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            res.set_content("late", "text/plain");
        });
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

TEST(HttpClient, RequestsHeadersRedirectsAndStatus) {
    LocalServer server;
    HttpClient client(HttpClientConfig{"Agent/1", std::chrono::seconds(5), true, {{"x-token", "t0k"}}});
    auto ok = client.get(server.url("/ok"));
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "hello");
    EXPECT_EQ(ok->header("x-seen-agent"), "Agent/1");
    EXPECT_EQ(ok->header("X-SEEN-TOKEN"), "t0k");

    auto redirected = client.get(server.url("/redirect"));
    ASSERT_TRUE(redirected);
    EXPECT_EQ(redirected->body, "hello");

    auto missing = client.get(server.url("/missing"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    HttpRequest post{"POST", server.url("/echo"), {{"Content-Type", "application/json"}}, R"({"a":1})"};
    auto echoed = client.send(post);
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->body, R"({"a":1})");
}

TEST(HttpClient, FailuresAreErrorsNotResponses) {
    LocalServer server;
    HttpClientConfig config;
    config.timeout = std::chrono::milliseconds(300);
    config.max_body_bytes = 1000;
    HttpClient client(config);
    EXPECT_FALSE(client.get(server.url("/slow")));
    EXPECT_FALSE(client.get(server.url("/huge")));
    EXPECT_FALSE(client.get("http://127.0.0.1:1/"));
    EXPECT_FALSE(client.get("ftp://127.0.0.1/"));
}

TEST(HttpClient, CancellationEndsATransferPromptly) {
    LocalServer server;
    auto token = std::make_shared<CancelToken>();
    HttpClientConfig config;
    config.cancel = token;
    HttpClient client(config);
    std::thread canceller([token] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        token->cancel();
    });
    auto result = client.get(server.url("/slow"));  // would take 3 s
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "request cancelled");
}

TEST(HttpStatus, TextTable) {
    EXPECT_EQ(http_status_text(404), "404 Not Found");
    EXPECT_EQ(http_status_text(503), "503 Service Unavailable");
    EXPECT_EQ(http_status_text(299), "299 <unknown status code>");
    EXPECT_EQ(url_host("https://user@updates.example.org:8443/api?x"), "updates.example.org");
    EXPECT_EQ(url_host("http://[::1]:80/"), "::1");
    EXPECT_EQ(url_host("example.org/x"), "example.org");
}

}  // namespace
}  // namespace wavelark
