#pragma once
// A certificate authority and a server certificate for "localhost" and 127.0.0.1, made with the
// openssl program at test time, so HTTPS fakes can be trusted through CURL_CA_BUNDLE.
#include <cstdlib>
#include <string>

#include "support/app_fixture.hpp"

namespace wavelark::test {

struct TestTls {
    TempDir dir;
    std::string ca_cert = dir / "ca.pem";
    std::string server_cert = dir / "server.pem";
    std::string server_key = dir / "server.key";
    bool ok = false;

    explicit TestTls(const std::string& alt_names = "DNS:localhost,IP:127.0.0.1") {
        const std::string d = dir.path();
        const std::string script =
            "set -e; cd '" + d + "';"
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Wavelark Test CA' "
            "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null;"
            "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=localhost' 2>/dev/null;"
            "printf 'subjectAltName=" + alt_names + "\\nbasicConstraints=CA:FALSE\\n' > ext.cnf;"
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
            "-extfile ext.cnf 2>/dev/null";
        ok = std::system(("/bin/sh -c \"" + script + "\"").c_str()) == 0;
    }
};

}  // namespace wavelark::test
