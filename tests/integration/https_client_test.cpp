#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <thread>

#include "platform/http.hpp"
#include "support/test_tls.hpp"

namespace wavelark {
namespace {

class HttpsServer {
public:
    explicit HttpsServer(const test::TestTls& tls) : server_(tls.server_cert.c_str(), tls.server_key.c_str()) {
        server_.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HttpsServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& host) const { return "https://" + host + ":" + std::to_string(port_) + "/ok"; }

private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
};

TEST(HttpsClient, VerifiesTheChainAgainstTheEmbeddedOrNamedBundle) {
    test::TestTls tls;
    ASSERT_TRUE(tls.ok);
    HttpsServer server(tls);
    HttpClient client;
    test::ScopedEnv restore_bundle("CURL_CA_BUNDLE", "");  // put back whatever was set before

    ::unsetenv("CURL_CA_BUNDLE");
    EXPECT_FALSE(client.get(server.url("127.0.0.1")));  // the embedded roots do not know the test CA

    ::setenv("CURL_CA_BUNDLE", (tls.dir / "missing.pem").c_str(), 1);
    EXPECT_FALSE(client.get(server.url("127.0.0.1")));  // an unreadable file is not used

    ::setenv("CURL_CA_BUNDLE", tls.ca_cert.c_str(), 1);
    auto ok = client.get(server.url("127.0.0.1"));
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(ok->body, "secure");
    EXPECT_TRUE(client.get(server.url("localhost")));
}

TEST(HttpsClient, RefusesACertificateForAnotherHostName) {
    test::TestTls tls("DNS:localhost");  // trusted, but not for the address 127.0.0.1
    ASSERT_TRUE(tls.ok);
    HttpsServer server(tls);
    test::ScopedEnv bundle("CURL_CA_BUNDLE", tls.ca_cert);
    HttpClient client;
    EXPECT_TRUE(client.get(server.url("localhost")));
    EXPECT_FALSE(client.get(server.url("127.0.0.1")));
}

}  // namespace
}  // namespace wavelark
