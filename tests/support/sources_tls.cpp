// Makes the test certificate authority before any test runs, so that the HTTP client (which reads
// CURL_CA_BUNDLE once) and the curl program both trust the local HTTPS servers.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/process.hpp"
#include "support/sources_support.hpp"

namespace wavelark::test {
namespace {

void openssl(std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    auto result = run_process(args, std::chrono::seconds(30));
    if (!result || !exited_successfully(result->status)) {
        throw std::runtime_error("openssl failed: " + (result ? result->err : result.error().message));
    }
}

SourcesTls make_tls() {
    static TempDir dir;  // lives until the process ends
    SourcesTls tls;
    const std::string ca_key = dir / "ca.key";
    tls.ca_cert = dir / "ca.pem";
    tls.server_key = dir / "server.key";
    tls.server_cert = dir / "server.pem";
    tls.untrusted_key = dir / "untrusted.key";
    tls.untrusted_cert = dir / "untrusted.pem";
    const std::string csr = dir / "server.csr";
    const std::string ext = dir / "server.ext";
    write_text_file(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");

    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             ca_key, "-out", tls.ca_cert, "-days", "2", "-subj", "/CN=Wavelark Test CA"});
    openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             tls.server_key, "-out", csr, "-subj", "/CN=127.0.0.1"});
    openssl({"x509", "-req", "-in", csr, "-CA", tls.ca_cert, "-CAkey", ca_key, "-CAcreateserial", "-out",
             tls.server_cert, "-days", "2", "-extfile", ext});
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             tls.untrusted_key, "-out", tls.untrusted_cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
             "subjectAltName=IP:127.0.0.1"});

    // Keep whatever bundle was named before, and add the test CA to it.
    std::string bundle = read_text_file(tls.ca_cert);
    if (const char* previous = std::getenv("CURL_CA_BUNDLE"); previous != nullptr && *previous != '\0') {
        bundle = read_text_file(previous) + "\n" + bundle;
    }
    const std::string bundle_path = dir / "bundle.pem";
    write_text_file(bundle_path, bundle);
    ::setenv("CURL_CA_BUNDLE", bundle_path.c_str(), 1);
    return tls;
}

class SourcesTlsEnvironment : public testing::Environment {
public:
    // Only runs that include an HTTPS test pay for the certificates.
    void SetUp() override {
        const auto* unit = testing::UnitTest::GetInstance();
        for (int i = 0; i < unit->total_test_suite_count(); ++i) {
            const auto* suite = unit->GetTestSuite(i);
            if (std::string_view(suite->name()).find("SourcesHttps") == std::string_view::npos) continue;
            for (int j = 0; j < suite->total_test_count(); ++j) {
                if (suite->GetTestInfo(j)->should_run()) {
                    (void)sources_tls();
                    return;
                }
            }
        }
    }
};

[[maybe_unused]] testing::Environment* const kTlsEnvironment =
    testing::AddGlobalTestEnvironment(new SourcesTlsEnvironment);

}  // namespace

const SourcesTls& sources_tls() {
    static const SourcesTls tls = make_tls();
    return tls;
}

}  // namespace wavelark::test
