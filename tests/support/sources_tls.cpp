// Makes the test certificate authority before any test runs, while no other thread reads the
// environment, so that the HTTP client and the curl program both trust the local HTTPS servers.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/os/process.hpp"
#include "support/sources_support.hpp"
#include "support/test_tls.hpp"

namespace wavelark::test {
namespace {

SourcesTls make_tls() {
    static TempDir dir;  // lives until the process ends
    const TlsFiles trusted = make_tls_files(dir.path(), "sources");
    SourcesTls tls{trusted.ca_cert, trusted.server_cert, trusted.server_key, dir / "untrusted.pem",
                   dir / "untrusted.key"};
    run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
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
