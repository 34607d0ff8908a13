/*
 * Checks that HttpClient verifies HTTPS certificates, both the chain and the host name. Each test
 * creates a temporary CA and server certificate with test::make_tls_files and serves GET /ok over
 * TLS through HttpsServer. The CA bundle is chosen through the CURL_CA_BUNDLE environment
 * variable, and test::ScopedEnv puts the earlier value back when the test ends. The first test
 * moves from no bundle, to a path that does not exist, to the test CA, and only the last is
 * accepted. The second uses a certificate issued only for localhost and expects the IP address to
 * be refused.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include "platform/net/http.hpp"
#include "support/local_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_tls.hpp"

namespace wavelark {
namespace {

// Answers GET /ok over TLS with the given certificate.
class HttpsServer {
public:
    // The server presents the generated certificate and key; the route is registered before
    // start().
    explicit HttpsServer(const test::TlsFiles& tls) : local_(test::ServerCertificate{tls.server_cert, tls.server_key}) {
        local_.http().Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
        local_.start();
    }
    std::string url(const std::string& host) const { return "https://" + host + ":" + std::to_string(local_.port()) + "/ok"; }

private:
    test::LocalServer local_;
};

TEST(HttpsClient, VerifiesTheChainAgainstTheEmbeddedOrNamedBundle) {
    test::TempDir dir;
    const test::TlsFiles tls = test::make_tls_files(dir.path(), "client");
    HttpsServer server(tls);
    HttpClient client;
    // The ScopedEnv exists mainly so the earlier value is restored at the end; the next line
    // removes the variable outright.
    test::ScopedEnv restore_bundle("CURL_CA_BUNDLE", "");  // put back whatever was set before

    ::unsetenv("CURL_CA_BUNDLE");
    EXPECT_FALSE(client.get(server.url("127.0.0.1")));  // the embedded roots do not know the test CA

    ::setenv("CURL_CA_BUNDLE", (dir / "missing.pem").c_str(), 1);
    EXPECT_FALSE(client.get(server.url("127.0.0.1")));  // an unreadable file is not used

    ::setenv("CURL_CA_BUNDLE", tls.ca_cert.c_str(), 1);
    auto ok = client.get(server.url("127.0.0.1"));
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(ok->body, "secure");
    // A certificate made without an explicit name list is accepted for localhost as well as for
    // 127.0.0.1.
    EXPECT_TRUE(client.get(server.url("localhost")));
}

TEST(HttpsClient, RefusesACertificateForAnotherHostName) {
    test::TempDir dir;
    const test::TlsFiles tls = test::make_tls_files(dir.path(), "client", "DNS:localhost");  // not for 127.0.0.1
    HttpsServer server(tls);
    // Trusting the test CA here means any failure below comes from the host-name check, not from
    // the chain.
    test::ScopedEnv bundle("CURL_CA_BUNDLE", tls.ca_cert);
    HttpClient client;
    EXPECT_TRUE(client.get(server.url("localhost")));
    // The chain is trusted, but the certificate names only localhost, so the IP address is
    // refused.
    EXPECT_FALSE(client.get(server.url("127.0.0.1")));
}

}  // namespace
}  // namespace wavelark
