#pragma once
// HTTP(S) client over libcurl. Every HTTPS request verifies the certificate chain and the host name
// against the embedded root bundle, or against the file that CURL_CA_BUNDLE names when it is
// readable. Redirects are followed; proxies come from the environment. Idle connections are kept
// for reuse. A transfer ends at once when the cancel token is set, also while no data flows.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/cancel_token.hpp"
#include "platform/os/result.hpp"
#include "platform/os/settings.hpp"

namespace wavelark {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpClientConfig {
    std::string user_agent;
    std::chrono::milliseconds timeout{0};  // total time per request; 0 means none
    bool http1_only = false;  // otherwise curl's default: HTTP/2 over TLS where the server offers it
    HttpHeaders default_headers;
    size_t max_body_bytes = 64u << 20;  // a larger answer fails instead of filling memory
    std::shared_ptr<const CancelToken> cancel;
};

// The client settings of one outside service, with the cancel token of the jobs that use it.
HttpClientConfig http_client_config(const HttpServiceSettings& service, std::shared_ptr<const CancelToken> cancel);

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;  // of the final response, names as the server sent them
    std::string body;
    // The value of a header, compared without regard to case; empty when missing.
    std::string header(std::string_view name) const;
};

class HttpClient {
public:
    explicit HttpClient(HttpClientConfig config = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Fails on connection, TLS, timeout or size errors; any HTTP status is a response.
    Result<HttpResponse> send(const HttpRequest& request) const;
    Result<HttpResponse> get(const std::string& url, const HttpHeaders& headers = {}) const;

    const HttpClientConfig& config() const { return config_; }

private:
    // A transfer handle with the multi handle that drives it and keeps its idle connections.
    struct Handles {
        void* easy = nullptr;
        void* multi = nullptr;
    };
    Handles take_handles() const;
    void give_back(Handles handles) const;

    HttpClientConfig config_;
    mutable std::mutex pool_mutex_;
    mutable std::vector<Handles> idle_handles_;
};

// "404 Not Found": the code and its standard reason phrase, or "<unknown status code>".
std::string http_status_text(long status);


}  // namespace wavelark
