#pragma once
// Test helpers for the music-source tests: fake programs and local HTTP(S) servers on 127.0.0.1.
#include <httplib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace wavelark::test {

// A /bin/sh script that appends each argument on its own line to `log` (when given), then runs `body`.
inline std::string write_fake_program(const std::string& path, const std::string& body, const std::string& log = {}) {
    std::string script = "#!/bin/sh\n";
    if (!log.empty()) {
        script += "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n";
        script += "printf -- '--end--\\n' >> '" + log + "'\n";
    }
    script += body + "\n";
    write_text_file(path, script);
    ::chmod(path.c_str(), 0755);
    return path;
}

// Paths of the test certificate authority and of certificates for 127.0.0.1, made once per test
// process. CURL_CA_BUNDLE names a bundle that holds the test CA (plus any bundle named before).
struct SourcesTls {
    std::string ca_cert;
    std::string server_cert;  // signed by the test CA, for 127.0.0.1 and localhost
    std::string server_key;
    std::string untrusted_cert;  // self-signed, for 127.0.0.1
    std::string untrusted_key;
};
const SourcesTls& sources_tls();

// A cpp-httplib server on 127.0.0.1 with a free port, served from its own thread.
class SourcesServer {
public:
    enum class Tls { None, Trusted, Untrusted };

    explicit SourcesServer(Tls tls = Tls::None) {
        if (tls == Tls::None) {
            server_ = std::make_unique<httplib::Server>();
            scheme_ = "http";
        } else {
            const auto& paths = sources_tls();
            const auto& cert = tls == Tls::Trusted ? paths.server_cert : paths.untrusted_cert;
            const auto& key = tls == Tls::Trusted ? paths.server_key : paths.untrusted_key;
            server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
            scheme_ = "https";
        }
    }
    ~SourcesServer() { stop(); }
    SourcesServer(const SourcesServer&) = delete;
    SourcesServer& operator=(const SourcesServer&) = delete;

    httplib::Server& http() { return *server_; }

    void start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("could not bind a test server");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::yield();
    }
    void stop() {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }
    std::string base_url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace wavelark::test
