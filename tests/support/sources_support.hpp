#pragma once
// Test helpers for the music-source tests: fake programs and local HTTP(S) servers on 127.0.0.1.
#include <sys/stat.h>

#include <optional>
#include <string>

#include "support/local_server.hpp"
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

// A local server as the music-source tests use it: plain, or TLS with a certificate that the test CA
// signed (trusted through CURL_CA_BUNDLE) or with a self-signed one.
class SourcesServer : public LocalServer {
public:
    enum class Tls { None, Trusted, Untrusted };

    explicit SourcesServer(Tls tls = Tls::None) : LocalServer(certificate(tls)) {}

private:
    static std::optional<ServerCertificate> certificate(Tls tls) {
        if (tls == Tls::None) return std::nullopt;
        const SourcesTls& paths = sources_tls();
        if (tls == Tls::Trusted) return ServerCertificate{paths.server_cert, paths.server_key};
        return ServerCertificate{paths.untrusted_cert, paths.untrusted_key};
    }
};

}  // namespace wavelark::test
