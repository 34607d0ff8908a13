// What the device builds rely on at run time, checked on every target the suite runs on (natively
// and, for the static ARM builds, under qemu-user): the statically linked libcurl and OpenSSL talk
// to servers on 127.0.0.1, and child processes start, both host programs and the program itself.
#include <httplib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/net/http.hpp"
#include "platform/os/process.hpp"
#include "support/local_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/test_tls.hpp"

namespace {

using namespace std::chrono_literals;

// Serves GET /hello on 127.0.0.1.
void serve_hello(wavelark::test::LocalServer& local) {
    local.http().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello from 127.0.0.1", "text/plain");
    });
    local.start();
}

TEST(CrossRuntime, HttpClientFetchesFromLocalServerAndReportsRefusedConnection) {
    wavelark::test::LocalServer local;
    serve_hello(local);

    wavelark::HttpClient client;
    auto ok = client.get("http://127.0.0.1:" + std::to_string(local.port()) + "/hello");
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "hello from 127.0.0.1");

    auto missing = client.get("http://127.0.0.1:" + std::to_string(local.port()) + "/missing");
    ASSERT_TRUE(missing.has_value()) << missing.error().message;
    EXPECT_EQ(missing->status, 404);

    // Port 9 (discard) has no listener here: a connection error, not a response.
    auto refused = client.get("http://127.0.0.1:9/hello");
    EXPECT_FALSE(refused.has_value());
}

TEST(CrossRuntime, TlsHandshakeWithCertificateMadeAtTestTime) {
    wavelark::test::TempDir dir;
    const wavelark::test::TlsFiles tls = wavelark::test::make_tls_files(dir.path(), "cross");
    wavelark::test::LocalServer local(wavelark::test::ServerCertificate{tls.server_cert, tls.server_key});
    serve_hello(local);

    httplib::SSLClient trusting("localhost", local.port());
    trusting.set_ca_cert_path(tls.ca_cert.c_str());
    trusting.enable_server_certificate_verification(true);
    auto answer = trusting.Get("/hello");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->body, "hello from 127.0.0.1");

    // Without the test CA (only the default trust store) the same server must be refused.
    httplib::SSLClient stranger("localhost", local.port());
    stranger.enable_server_certificate_verification(true);
    EXPECT_FALSE(stranger.Get("/hello"));
}

TEST(CrossRuntime, ChildProcessesStart) {
    auto shell = wavelark::run_process({"sh", "-c", "printf '%s' \"$0\"", "child"}, *wavelark::system_monotonic_clock(), 30s);
    ASSERT_TRUE(shell.has_value()) << shell.error().message;
    EXPECT_TRUE(wavelark::exited_successfully(shell->status));
    EXPECT_EQ(shell->out, "child");

    auto program = wavelark::run_process({wavelark::test::program_under_test(), "--version"}, *wavelark::system_monotonic_clock(), 60s);
    ASSERT_TRUE(program.has_value()) << program.error().message;
    EXPECT_TRUE(wavelark::exited_successfully(program->status)) << program->err;
    EXPECT_FALSE(program->out.empty());

    auto absent = wavelark::run_process({"/nonexistent/wavelark-no-such-tool"}, *wavelark::system_monotonic_clock(), 30s);
    EXPECT_TRUE(!absent.has_value() || !wavelark::exited_successfully(absent->status));
}

}  // namespace
