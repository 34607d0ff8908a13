/*
 * Runs HttpClient against a local plain-HTTP server and checks what the client sends, how it
 * treats redirects and status codes, and which outcomes come back as errors rather than responses.
 * RouteServer registers its routes on a test::LocalServer in its constructor, then starts it, and
 * url() joins the server's base URL with a route path. Each test builds its own server and client,
 * so every HttpClientConfig applies to one test only. The last test checks the status-text and
 * url_host helpers, which need no server.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "platform/net/http.hpp"
#include "platform/net/url_host.hpp"
#include "support/local_server.hpp"

namespace wavelark {
namespace {

// A plain HTTP server on 127.0.0.1 with a few routes.
class RouteServer {
public:
    // Every route is registered before local_.start(), which comes last, so all handlers are in
    // place before the server is started.
    RouteServer() {
        httplib::Server& http = local_.http();
        http.Get("/ok", [](const httplib::Request& req, httplib::Response& res) {
            // The request's User-Agent and x-token values come back as response headers, so the
            // test can see what the client actually sent.
            res.set_header("X-Seen-Agent", req.get_header_value("User-Agent"));
            res.set_header("X-Seen-Token", req.get_header_value("x-token"));
            res.set_content("hello", "text/plain");
        });
        http.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        http.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
        http.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            // 1 << 20 is 1,048,576 bytes, far above the 1000-byte max_body_bytes set in
            // FailuresAreErrorsNotResponses.
            res.set_content(std::string(1 << 20, 'x'), "text/plain");
        });
        // Captures this to reach local_; the 3 s wait goes through wait_unless_stopping rather
        // than a plain sleep.
        http.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            local_.wait_unless_stopping(std::chrono::seconds(3));
            res.set_content("late", "text/plain");
        });
        http.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "application/json");
        });
        local_.start();
    }
    std::string url(const std::string& path) const { return local_.base_url() + path; }

private:
    test::LocalServer local_;
};

TEST(HttpClient, RequestsHeadersRedirectsAndStatus) {
    RouteServer server;
    HttpClientConfig config;
    config.user_agent = "Agent/1";
    config.timeout = std::chrono::seconds(5);
    config.default_headers = {{"x-token", "t0k"}};
    HttpClient client(config);
    auto ok = client.get(server.url("/ok"));
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "hello");
    // The header names differ in case from those the server set, so these lookups expect
    // case-insensitive matching.
    EXPECT_EQ(ok->header("x-seen-agent"), "Agent/1");
    EXPECT_EQ(ok->header("X-SEEN-TOKEN"), "t0k");

    // The client follows the redirect to /ok, so the body is the one /ok returns.
    auto redirected = client.get(server.url("/redirect"));
    ASSERT_TRUE(redirected);
    EXPECT_EQ(redirected->body, "hello");

    // A 404 still yields a successful result that carries the status; only transport-level
    // failures become errors.
    auto missing = client.get(server.url("/missing"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    // The fields are method, URL, headers and body; /echo returns the body unchanged.
    HttpRequest post{"POST", server.url("/echo"), {{"Content-Type", "application/json"}}, R"({"a":1})"};
    auto echoed = client.send(post);
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->body, R"({"a":1})");
}

// Each call must fail: the 300 ms timeout is shorter than /slow's 3 s wait, /huge exceeds the
// 1000-byte limit, the loopback port is expected to refuse the connection, and the ftp scheme is
// rejected.
TEST(HttpClient, FailuresAreErrorsNotResponses) {
    RouteServer server;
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
    RouteServer server;
    auto token = std::make_shared<CancelToken>();
    HttpClientConfig config;
    config.cancel = token;
    HttpClient client(config);
    // The thread captures its own copy of the shared token and cancels 200 ms into the 3 s
    // request.
    std::thread canceller([token] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        token->cancel();
    });
    auto result = client.get(server.url("/slow"));  // would take 3 s
    // The thread is joined before the assertions so it is never destroyed while still joinable.
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::Cancelled);
    EXPECT_EQ(result.error().message, "request cancelled");
}

// Unknown codes such as 299 keep their number and get a placeholder text; url_host drops the
// scheme, user part, port, path and query, strips IPv6 brackets, and also works without a scheme.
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
