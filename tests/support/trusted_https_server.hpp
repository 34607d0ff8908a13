#pragma once
// An HTTPS server on 127.0.0.1 that the curl program trusts and reaches directly: a test CA made in
// `dir` is named by CURL_CA_BUNDLE and the proxy variables are cleared while the object lives.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/local_server.hpp"
#include "support/scoped_env.hpp"
#include "support/test_tls.hpp"

namespace wavelark::test {

struct CurlTrust {
    explicit CurlTrust(const std::string& dir) : tls(make_tls_files(dir, "main")), ca_env("CURL_CA_BUNDLE", tls.ca_cert) {
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"}) {
            proxy_env.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
        }
    }
    TlsFiles tls;
    ScopedEnv ca_env;
    std::vector<std::unique_ptr<ScopedEnv>> proxy_env;
};

// The trust comes first, so the server stops before the environment is put back.
class TrustedHttpsServer : private CurlTrust, public LocalServer {
public:
    explicit TrustedHttpsServer(const std::string& dir)
        : CurlTrust(dir), LocalServer(ServerCertificate{tls.server_cert, tls.server_key}) {}
};

}  // namespace wavelark::test
