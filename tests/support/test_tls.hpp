#pragma once
// Certificates made with the openssl program at test time, so that the HTTPS fakes on 127.0.0.1
// can be trusted through CURL_CA_BUNDLE.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/process.hpp"
#include "support/stuck_child.hpp"
#include "support/text_files.hpp"

namespace wavelark::test {

struct TlsFiles {
    std::string ca_cert;
    std::string server_cert;  // signed by the CA
    std::string server_key;
};

inline void run_openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    constexpr std::chrono::seconds kLimit{30};  // it answers in milliseconds
    auto run = run_process_unless_stuck(argv, kLimit);
    if (!run || !exited_successfully(run->status)) {
        const std::string why = !run              ? run.error().message
                                : run->timed_out ? "no answer in " + std::to_string(kLimit.count()) + " s"
                                                 : run->err;
        throw std::runtime_error("openssl failed: " + why);
    }
}

// A new CA in `dir` (its files named after `name`) and a server certificate it signs for
// `alt_names`. Elliptic-curve keys: quick to make.
inline TlsFiles make_tls_files(const std::string& dir, const std::string& name,
                               const std::string& alt_names = "IP:127.0.0.1,DNS:localhost") {
    const std::string stem = dir + "/" + name;
    TlsFiles files{stem + "-ca.crt", stem + "-server.crt", stem + "-server.key"};
    const std::string ca_key = stem + "-ca.key";
    const std::string csr = stem + "-server.csr";
    const std::string ext = stem + "-ext.cnf";
    write_text_file(ext, "subjectAltName=" + alt_names + "\nbasicConstraints=CA:FALSE\n");
    run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 ca_key, "-out", files.ca_cert, "-days", "2", "-subj", "/CN=Wavelark Test CA " + name});
    run_openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 files.server_key, "-out", csr, "-subj", "/CN=127.0.0.1"});
    run_openssl({"x509", "-req", "-in", csr, "-CA", files.ca_cert, "-CAkey", ca_key, "-CAcreateserial", "-out",
                 files.server_cert, "-days", "2", "-extfile", ext});
    return files;
}

}  // namespace wavelark::test
