#pragma once
// Shared helpers of the updater tests: HTTPS servers on 127.0.0.1 whose certificates come from a test CA made at test time. The
// real curl trusts that CA through CURL_CA_BUNDLE.
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "platform/settings.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace wavelark::test {

// A CA and a server certificate for 127.0.0.1 and localhost, made with the openssl tool.
struct UpdaterTlsFiles {
    std::string ca_cert;
    std::string server_cert;
    std::string server_key;
};

inline void run_openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto run = run_process(argv, std::chrono::seconds(60));
    if (!run || !exited_successfully(run->status))
        throw std::runtime_error("openssl failed: " + (run ? run->err : run.error().message));
}

inline UpdaterTlsFiles make_tls_files(const std::string& dir, const std::string& name) {
    UpdaterTlsFiles f{dir + "/" + name + "-ca.crt", dir + "/" + name + "-server.crt", dir + "/" + name + "-server.key"};
    const std::string ca_key = dir + "/" + name + "-ca.key";
    const std::string csr = dir + "/" + name + "-server.csr";
    const std::string ext = dir + "/" + name + "-ext.cnf";
    {
        std::FILE* file = std::fopen(ext.c_str(), "w");
        std::fputs("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n", file);
        std::fclose(file);
    }
    run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 ca_key, "-out", f.ca_cert, "-days", "2", "-subj", "/CN=Wavelark Test CA " + name});
    run_openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", f.server_key,
                 "-out", csr, "-subj", "/CN=127.0.0.1"});
    run_openssl({"x509", "-req", "-in", csr, "-CA", f.ca_cert, "-CAkey", ca_key, "-CAcreateserial", "-out",
                 f.server_cert, "-days", "2", "-extfile", ext});
    return f;
}

// An HTTP or HTTPS server on 127.0.0.1 and a free port, serving from a thread until destroyed.
template <class ServerType>
class UpdaterLocalServer {
public:
    template <class... Args>
    explicit UpdaterLocalServer(Args&&... args) : server_(std::forward<Args>(args)...) {}
    ~UpdaterLocalServer() { stop(); }
    UpdaterLocalServer(const UpdaterLocalServer&) = delete;
    UpdaterLocalServer& operator=(const UpdaterLocalServer&) = delete;

    ServerType& http() { return server_; }

    // Call after the handlers are registered.
    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot bind a test server");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only reaches a server whose accept loop is running.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_.is_running()) {
            if (std::chrono::steady_clock::now() > give_up) throw std::runtime_error("test server did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    int port() const { return port_; }
    // Handlers that wait use this so that stopping the server never waits long.
    void wait_unless_stopping(std::chrono::milliseconds duration) const {
        const auto until = std::chrono::steady_clock::now() + duration;
        while (!stopping_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

private:
    ServerType server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
};

class UpdaterHttpsServer : public UpdaterLocalServer<httplib::SSLServer> {
public:
    explicit UpdaterHttpsServer(const UpdaterTlsFiles& tls)
        : UpdaterLocalServer<httplib::SSLServer>(tls.server_cert.c_str(), tls.server_key.c_str()) {
        if (!http().is_valid()) throw std::runtime_error("TLS server could not load its certificate");
    }
    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port()); }
};

class UpdaterHttpServer : public UpdaterLocalServer<httplib::Server> {
public:
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port()); }
};

}  // namespace wavelark::test
