#pragma once
// Test helpers for the music-source tests: temporary folders, environment overrides, fake
// programs, and local HTTP(S) servers on 127.0.0.1.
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

namespace wavelark::test {

class SourcesTempDir {
public:
    SourcesTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wavelark-sources-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~SourcesTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    SourcesTempDir(const SourcesTempDir&) = delete;
    SourcesTempDir& operator=(const SourcesTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Sets (or unsets, with nullopt) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline void write_text_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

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

inline std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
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
