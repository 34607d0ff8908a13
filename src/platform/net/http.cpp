/*
 * Sends HTTP requests through libcurl, each one driven on its own multi handle so that a
 * cancellation can wake the wait on its sockets. A client keeps a pool of at most eight idle easy
 * and multi handle pairs under a mutex. send takes a pair, sets its options, runs perform, then
 * detaches its per-request pointers and gives the pair back. The body and header callbacks write
 * into the response through a Transfer record, which also enforces the body size cap.
 */
#include "platform/net/http.hpp"

#include <curl/curl.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/os/embedded.hpp"
#include "platform/os/files.hpp"

namespace wavelark {
namespace {

// Calls curl_global_init from its constructor. The function-local static in ensure_curl_global
// makes this run once, and C++ static initialisation makes it safe when several threads build
// clients at the same time.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensure_curl_global() {
    static CurlGlobal global;  // once per process, before the first handle
    (void)global;
}

// The bundle named by CURL_CA_BUNDLE when that file is readable (the curl program does the same),
// otherwise none: the embedded one is used.
const char* ca_bundle_override() {
    const char* path = std::getenv("CURL_CA_BUNDLE");
    // An empty value, or a file that cannot be read, counts as unset. A bad variable then falls
    // back to the embedded bundle instead of making every request fail.
    if (path == nullptr || *path == '\0' || ::access(path, R_OK) != 0) return nullptr;
    return path;
}

// Shared by the body and header callbacks through their user pointer. It holds the response they
// fill, the body cap, and whether that cap was hit.
struct Transfer {
    HttpResponse* response;
    size_t max_body;
    bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    // Returning fewer bytes than curl handed over makes curl abort the transfer with a write
    // error, and too_large lets send report that as a size error. Example: with a 64 MiB cap, 63.9
    // MiB already held and a 200 KiB chunk arriving, the chunk is refused and none of it is kept.
    if (t->response->body.size() + bytes > t->max_body) {
        t->too_large = true;
        return 0;
    }
    t->response->body.append(data, bytes);
    return bytes;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    // curl calls this once per header line, with the line's CR LF, and also for the status line of
    // each response in a redirect chain.
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        t->response->headers.clear();  // a redirect or 100-continue: keep only the final headers
        return bytes;
    }
    // Lines without a colon, such as the blank line that ends a header block, are skipped.
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return bytes;
    // Only the first colon splits, so a value with colons of its own, such as a Location URL,
    // stays whole. Example: "Content-Type: text/html\r\n" gives the pair ("Content-Type",
    // "text/html").
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        return s;
    };
    t->response->headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                       std::string(trim(line.substr(colon + 1))));
    return bytes;
}

// The connection's socket closes on exec, like every descriptor the program opens itself.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    // SOCK_CLOEXEC sets the flag in the same call that creates the socket, so a child process
    // started by another thread in between cannot inherit it.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Either handle may be null, as happens when only one of the pair could be created.
void free_handles(CURL* easy, CURLM* multi) {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
}

// Drives one transfer on its multi handle until it ends. The wait for the sockets is woken by a
// cancellation, so a transfer that is cancelled while nothing flows ends at once.
CURLcode perform(CURL* easy, CURLM* multi, const CancelToken* cancel, std::string& error) {
    // The easy handle belongs to the multi handle only for this transfer and is removed before
    // returning, so the pair can go back to the pool.
    if (CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK) {
        error = curl_multi_strerror(added);
        return CURLE_FAILED_INIT;
    }
    std::optional<CancelToken::Registration> wake;
    // The wake-up is registered before the first cancelled() check below, so a cancel that lands
    // between the two still interrupts the poll.
    if (cancel != nullptr) wake.emplace(cancel->on_cancel([multi] { curl_multi_wakeup(multi); }));
    CURLcode result = CURLE_OK;
    for (;;) {
        // Checked at the start of every round, so a cancel that woke the poll ends the loop before
        // another perform step.
        if (cancel != nullptr && cancel->cancelled()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            // A name lookup still running is left to finish on its own instead of being waited for.
            curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
            break;
        }
        int running = 0;
        CURLMcode step = curl_multi_perform(multi, &running);
        bool done = false;
        int queued = 0;
        // Drains every queued message; only a DONE message for this easy handle supplies the
        // result.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done) break;
        // Waits up to 1000 ms for socket activity or a curl_multi_wakeup from the cancel token,
        // then loops to check for cancellation and drive the transfer again.
        if (step == CURLM_OK && running > 0) step = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        // A multi-handle error, or no running transfer and no DONE message, ends the loop as a
        // receive error, with its own text put in error.
        if (step != CURLM_OK || running == 0) {
            error = step != CURLM_OK ? curl_multi_strerror(step) : "transfer ended without a result";
            result = CURLE_RECV_ERROR;
            break;
        }
    }
    // The registration's destructor takes the token's mutex, and cancel runs its wake-ups under
    // that same mutex. Any wake-up already running therefore finishes before the handles are
    // removed and pooled.
    wake.reset();  // no wake-up may reach the multi handle once this returns
    curl_multi_remove_handle(multi, easy);
    return result;
}

}  // namespace

// Scans in arrival order, so the first of several same-named headers wins. The sizes are checked
// equal before strncasecmp compares the names.
std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), key.size()) == 0) return value;
    }
    return {};
}

HttpClient::HttpClient(HttpClientConfig config) : config_(std::move(config)) { ensure_curl_global(); }

// Frees each pair waiting in the pool.
HttpClient::~HttpClient() {
    for (const Handles& h : idle_handles_) free_handles(static_cast<CURL*>(h.easy), static_cast<CURLM*>(h.multi));
}

// Reuses the most recently returned pair, or creates a new one outside the lock. If either
// creation fails it returns a pair with both pointers null, which send reports as an Io error.
HttpClient::Handles HttpClient::take_handles() const {
    {
        std::lock_guard lock(pool_mutex_);
        if (!idle_handles_.empty()) {
            Handles h = idle_handles_.back();
            idle_handles_.pop_back();
            // Clears every option set by the previous request, so nothing carries over to this
            // one.
            curl_easy_reset(static_cast<CURL*>(h.easy));
            return h;
        }
    }
    Handles h{curl_easy_init(), curl_multi_init()};
    if (h.easy == nullptr || h.multi == nullptr) {
        free_handles(static_cast<CURL*>(h.easy), static_cast<CURLM*>(h.multi));
        return {};
    }
    return h;
}

// Keeps at most eight idle pairs. A pair given back while eight are already waiting is freed,
// which bounds what a burst of parallel requests leaves behind.
void HttpClient::give_back(Handles handles) const {
    std::lock_guard lock(pool_mutex_);
    if (idle_handles_.size() < 8) {
        idle_handles_.push_back(handles);
    } else {
        free_handles(static_cast<CURL*>(handles.easy), static_cast<CURLM*>(handles.multi));
    }
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    // A token that is already cancelled fails the request before any handle is taken or any
    // connection made.
    if (config_.cancel && config_.cancel->cancelled()) return fail(ErrorKind::Cancelled, "request cancelled");
    const Handles handles = take_handles();
    if (handles.easy == nullptr) return fail(ErrorKind::Io, "could not create an HTTP handle");
    CURL* curl = static_cast<CURL*>(handles.easy);

    HttpResponse response;
    Transfer transfer{&response, config_.max_body_bytes, false};
    // curl writes its detailed failure message here. It is zeroed so that an empty first byte
    // means curl wrote nothing.
    char error_text[CURL_ERROR_SIZE] = {0};

    curl_slist* header_list = nullptr;
    // Default headers go first and the request's own follow them; curl_slist_append copies each
    // string, so the temporaries may be destroyed.
    for (const auto& [k, v] : config_.default_headers) header_list = curl_slist_append(header_list, (k + ": " + v).c_str());
    for (const auto& [k, v] : request.headers) header_list = curl_slist_append(header_list, (k + ": " + v).c_str());

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    // Stops curl from using signals, which a program with several threads requires.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Allows only http and https, both for the first URL and for every redirect target.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The blob points at the embedded bytes without copying them, so those bytes must outlive the
    // transfer. CAPATH is cleared so that no certificate directory adds further roots.
    if (const char* bundle = ca_bundle_override()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
    } else {
        auto blob_bytes = embedded_ca_bundle();
        curl_blob blob{const_cast<uint8_t*>(blob_bytes.data()), blob_bytes.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    if (config_.http1_only) curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    if (!config_.user_agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, config_.user_agent.c_str());
    // A timeout of zero or less sets nothing, leaving the transfer without a total time limit.
    if (config_.timeout.count() > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(config_.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // gzip and deflate, decoded transparently
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // POST sends the body with its exact size, so bytes after a NUL are kept. Any method other
    // than GET or POST goes out as a custom verb, and no body is set for it here.
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    std::string multi_error;
    CURLcode code = perform(curl, static_cast<CURLM*>(handles.multi), config_.cancel.get(), multi_error);
    // Read even when perform failed; the value stays 0 if no response arrived.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Detaches the header list and error buffer before the list is freed and the buffer goes out
    // of scope, so the pooled handle keeps no pointer to either.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(header_list);
    give_back(handles);

    // Causes are checked in this order: the body cap first, since its abort shows up as a write
    // error; then cancellation; then a multi-handle error; and last curl's own text.
    if (code != CURLE_OK) {
        if (transfer.too_large)
            return fail(ErrorKind::Network,
                        "response body larger than " + std::to_string(config_.max_body_bytes) + " bytes");
        if (code == CURLE_ABORTED_BY_CALLBACK) return fail(ErrorKind::Cancelled, "request cancelled");
        if (!multi_error.empty()) return fail(ErrorKind::Network, multi_error);
        std::string text = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
        return fail(ErrorKind::Network, text);
    }
    // Every HTTP status, 404 and 500 included, counts as a successful response.
    response.status = status;
    return response;
}

Result<HttpResponse> HttpClient::get(const std::string& url, const HttpHeaders& headers) const {
    HttpRequest request;
    request.url = url;
    request.headers = headers;
    return send(request);
}

// Copies the service's settings into a fresh config; default_headers stay empty.
HttpClientConfig http_client_config(const HttpServiceSettings& service, std::shared_ptr<const CancelToken> cancel) {
    HttpClientConfig config;
    config.user_agent = service.user_agent;
    config.timeout = service.timeout;
    config.http1_only = service.http1_only;
    config.max_body_bytes = service.max_body_bytes;
    config.cancel = std::move(cancel);
    return config;
}

// Example: 404 gives "404 Not Found" and 299 gives "299 <unknown status code>".
std::string http_status_text(long status) {
    const char* reason = nullptr;
    switch (status) {
        case 100: reason = "Continue"; break;
        case 101: reason = "Switching Protocols"; break;
        case 200: reason = "OK"; break;
        case 201: reason = "Created"; break;
        case 202: reason = "Accepted"; break;
        case 203: reason = "Non Authoritative Information"; break;
        case 204: reason = "No Content"; break;
        case 205: reason = "Reset Content"; break;
        case 206: reason = "Partial Content"; break;
        case 300: reason = "Multiple Choices"; break;
        case 301: reason = "Moved Permanently"; break;
        case 302: reason = "Found"; break;
        case 303: reason = "See Other"; break;
        case 304: reason = "Not Modified"; break;
        case 307: reason = "Temporary Redirect"; break;
        case 308: reason = "Permanent Redirect"; break;
        case 400: reason = "Bad Request"; break;
        case 401: reason = "Unauthorized"; break;
        case 402: reason = "Payment Required"; break;
        case 403: reason = "Forbidden"; break;
        case 404: reason = "Not Found"; break;
        case 405: reason = "Method Not Allowed"; break;
        case 406: reason = "Not Acceptable"; break;
        case 408: reason = "Request Timeout"; break;
        case 409: reason = "Conflict"; break;
        case 410: reason = "Gone"; break;
        case 413: reason = "Payload Too Large"; break;
        case 414: reason = "URI Too Long"; break;
        case 415: reason = "Unsupported Media Type"; break;
        case 418: reason = "I'm a teapot"; break;
        case 422: reason = "Unprocessable Entity"; break;
        case 429: reason = "Too Many Requests"; break;
        case 451: reason = "Unavailable For Legal Reasons"; break;
        case 500: reason = "Internal Server Error"; break;
        case 501: reason = "Not Implemented"; break;
        case 502: reason = "Bad Gateway"; break;
        case 503: reason = "Service Unavailable"; break;
        case 504: reason = "Gateway Timeout"; break;
        case 505: reason = "HTTP Version Not Supported"; break;
        default: break;
    }
    return std::to_string(status) + " " + (reason ? reason : "<unknown status code>");
}

}  // namespace wavelark
