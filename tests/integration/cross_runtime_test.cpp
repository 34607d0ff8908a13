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

#include "platform/http.hpp"
#include "platform/process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "wavelark-cross-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Serves GET /hello on 127.0.0.1 from a background thread for the lifetime of the object.
template <class Server>
class LocalServer {
public:
    explicit LocalServer(Server& server) : server_(server) {
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello from 127.0.0.1", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(2ms);
    }
    ~LocalServer() {
        server_.stop();
        thread_.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;
    int port() const { return port_; }

private:
    Server& server_;
    int port_ = -1;
    std::thread thread_;
};

TEST(CrossRuntime, HttpClientFetchesFromLocalServerAndReportsRefusedConnection) {
    httplib::Server server;
    LocalServer local(server);
    ASSERT_GT(local.port(), 0);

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
    TempDir dir;
    const std::string d = dir.path.string();
    const std::string make_certs =
        "cd '" + d + "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 -subj /CN=TestCA && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost && "
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > ext && "
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt "
        "-days 2 -extfile ext";
    auto made = wavelark::run_process({"sh", "-c", make_certs}, 60s);
    ASSERT_TRUE(made.has_value()) << made.error().message;
    ASSERT_TRUE(wavelark::exited_successfully(made->status)) << made->err;

    httplib::SSLServer server((dir.path / "server.crt").c_str(), (dir.path / "server.key").c_str());
    ASSERT_TRUE(server.is_valid());
    LocalServer local(server);

    httplib::SSLClient trusting("localhost", local.port());
    trusting.set_ca_cert_path((dir.path / "ca.crt").c_str());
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
    auto shell = wavelark::run_process({"sh", "-c", "printf '%s' \"$0\"", "child"}, 30s);
    ASSERT_TRUE(shell.has_value()) << shell.error().message;
    EXPECT_TRUE(wavelark::exited_successfully(shell->status));
    EXPECT_EQ(shell->out, "child");

    auto program = wavelark::run_process({WAVELARK_BINARY, "--version"}, 60s);
    ASSERT_TRUE(program.has_value()) << program.error().message;
    EXPECT_TRUE(wavelark::exited_successfully(program->status)) << program->err;
    EXPECT_FALSE(program->out.empty());

    auto absent = wavelark::run_process({"/nonexistent/wavelark-no-such-tool"}, 30s);
    EXPECT_TRUE(!absent.has_value() || !wavelark::exited_successfully(absent->status));
}

}  // namespace
