// The update check against catalog servers on 127.0.0.1, through the real curl.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <memory>
#include <mutex>

#include "main/app_message.hpp"
#include "support/local_server.hpp"
#include "support/scoped_env.hpp"
#include "support/short_curl_limits.hpp"
#include "support/temp_dir.hpp"
#include "support/test_tls.hpp"
#include "support/trusted_https_server.hpp"
#include "updater/update_check.hpp"
#include "updater/updater.hpp"

namespace wavelark {
namespace {

using namespace std::chrono_literals;

// One canned answer of the catalog server for a path: status, body and content type, a delay the
// handler waits before answering, and a Location header when redirect is set. Default-built, it is
// a 200 JSON answer with no body, no delay and no redirect.
struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};
    std::string redirect;  // Location of a 302 when set
};

// A prompt 200 JSON answer; every catalog case that just needs a body goes through this.
Reply ok(std::string body) { return Reply{200, std::move(body), "application/json", {}, {}}; }
// Lets a case pick status and content type, as in the 503 HTML page, the 200 text/plain body or
// the 500 answer that still carries a catalog.
Reply answer(int status, std::string body, std::string type) { return Reply{status, std::move(body), std::move(type), {}, {}}; }
// The delay is waited on the server side before the answer is sent: 1500ms is still used by the
// check, while 5000ms outlasts the 0.5 s limit set in SourcePastTheTimeLimitFallsBackToTheSecond.
Reply slow(std::string body, std::chrono::milliseconds delay) {
    return Reply{200, std::move(body), "application/json", delay, {}};
}
// The body is left empty, so the handler sets no content and the 302 carries only its Location
// header.
Reply redirect_to(std::string location) { return Reply{302, "", "", {}, std::move(location)}; }

// The app's entry comes second, after another id, so the check has to search the list and not take
// its first element. Its downloadUrl and tagline are what ResultAndLogLinesOfASuccessfulCheck
// expects to find in the UpdateInfo.
const std::string kCatalogWithApp =
    R"({"apps":[{"id":"other","version":"9.9"},{"id":"wavelark","version":"1.4.0","downloadUrl":"https://cdn.test/w.zip","tagline":"Loa ngoài"}]})";
// A valid catalog with no entry for the app, so the source that serves it gives no match and the
// second source is asked.
const std::string kCatalogOthersOnly = R"({"apps":[{"id":"other","version":"9.9"}]})";
// Its version equals the local v1.3.5 seen in the log lines, and it has a description but no
// downloadUrl. The second check in ResultAndLogLinesOfASuccessfulCheck expects that description as
// the text and a download URL built from the server base.
const std::string kCatalogSecond =
    R"({"apps":[{"id":"wavelark","version":"1.3.5","description":"Bản ổn định"}]})";

// Each test gets its own trusted HTTPS server that answers from replies_, keyed by the exact
// request path, and records every path it was asked for in hits_. Tests change replies_ and read
// hits_ from the test thread while the handler runs on server threads, so both are only touched
// under mutex_.
class UpdaterCheckTest : public ::testing::Test {
protected:
    // The handler is registered before start, and update_server_base is pointed at this server so
    // that check_update asks it for both catalog paths.
    void SetUp() override {
        server_ = std::make_unique<test::TrustedHttpsServer>(dir_.path());
        server_->http().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            Reply reply;
            {
                std::lock_guard lock(mutex_);
                // The path is recorded before the lookup, so a request answered 404 still counts.
                // That is why "neither answers" expects 2 requests.
                hits_.push_back(request.path);
                auto it = replies_.find(request.path);
                if (it == replies_.end()) {
                    response.status = 404;
                    return;
                }
                // A copy of the reply is taken under the lock, and the delay below is waited
                // outside it, so a slow answer does not hold serve or hits on the test thread.
                reply = it->second;
            }
            server_->wait_unless_stopping(reply.delay);
            response.status = reply.status;
            if (!reply.redirect.empty()) response.set_header("Location", reply.redirect);
            // An empty body sets no content, so ok("") becomes a 200 with nothing in it.
            if (!reply.body.empty()) response.set_content(reply.body, reply.content_type.c_str());
        });
        server_->start();
        settings_.update_server_base = server_->base_url();
    }

    // Replaces any earlier reply for the path. ResultAndLogLinesOfASuccessfulCheck relies on this
    // to swap the first catalog between its two checks.
    void serve(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[path] = std::move(reply);
    }
    // Returns a copy taken under the lock, so the caller can read it while the server keeps
    // answering.
    std::vector<std::string> hits() {
        std::lock_guard lock(mutex_);
        return hits_;
    }

    test::TempDir dir_;
    std::unique_ptr<test::TrustedHttpsServer> server_;
    Settings settings_;
    std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<std::string> hits_;
};

// A missing first or second reply leaves that path unserved, which gives a 404 with no body. A
// missing latest means check_update must give no value. requests counts every request the server
// saw, redirect targets included.
struct SourceCase {
    const char* label;
    std::optional<Reply> first;   // /api/v1/apps
    std::optional<Reply> second;  // /catalog.json
    std::optional<std::string> latest;  // none: no result
    size_t requests;
};

// The hit count shows whether the second source was asked. For example, "an error status with a
// catalog is still read" serves a 500 whose body lists 1.4.0 and expects that version from a
// single request, with /catalog.json never asked.
TEST_F(UpdaterCheckTest, AsksTheSecondSourceOnlyWhenTheFirstGivesNoMatch) {
    const std::vector<SourceCase> cases = {
        {"first source lists the app", ok(kCatalogWithApp), ok(kCatalogSecond), "1.4.0", 1},
        {"first lists only others", ok(kCatalogOthersOnly), ok(kCatalogSecond), "1.3.5", 2},
        {"first is a top-level array", ok(R"([{"id":"wavelark","version":"7"}])"), ok(kCatalogSecond),
         "1.3.5", 2},
        {"first answers an error page", answer(503, "<html>Service Unavailable</html>", "text/html"),
         ok(kCatalogSecond), "1.3.5", 2},
        {"first answers 404 with nothing", std::nullopt, ok(kCatalogSecond), "1.3.5", 2},
        {"first answers 200 with nothing", ok(""), ok(kCatalogSecond), "1.3.5", 2},
        {"first answers text that is not JSON", answer(200, "apps: wavelark 9.0", "text/plain"),
         ok(kCatalogSecond), "1.3.5", 2},
        {"first is truncated", ok(kCatalogWithApp.substr(0, kCatalogWithApp.size() - 3)),
         ok(kCatalogSecond), "1.3.5", 2},
        {"an error status with a catalog is still read", answer(500, kCatalogWithApp, "application/json"), std::nullopt, "1.4.0", 1},
        {"neither lists the app", ok(kCatalogOthersOnly), ok(R"({"apps":[]})"), std::nullopt, 2},
        {"neither answers", std::nullopt, std::nullopt, std::nullopt, 2},
        {"redirect within HTTPS is followed", redirect_to("/moved/apps"), std::nullopt, "9.0", 2},
        {"a slow answer within the limit is used", slow(kCatalogWithApp, 1500ms),
         std::nullopt, "1.4.0", 1},
    };
    // Every case starts from empty replies and hits. /moved/apps is served in every case so that
    // the redirect case finds its target; that request is counted, which is why the redirect case
    // expects 2 requests although /catalog.json is unserved.
    for (const auto& c : cases) {
        {
            std::lock_guard lock(mutex_);
            replies_.clear();
            hits_.clear();
            replies_["/moved/apps"] = ok(R"({"apps":[{"id":"wavelark","version":"9.0"}]})");
        }
        if (c.first) serve("/api/v1/apps", *c.first);
        if (c.second) serve("/catalog.json", *c.second);
        // A null cancel token: nothing cancels the check.
        auto info = check_update(settings_, nullptr, *process_tool_runner());
        ASSERT_EQ(info.has_value(), c.latest.has_value()) << c.label;
        if (info) {
            EXPECT_EQ(info->latest_version, *c.latest) << c.label;
        }
        auto asked = hits();
        EXPECT_EQ(asked.size(), c.requests) << c.label;
        if (!asked.empty()) {
            // Whenever anything was asked, the first request is /api/v1/apps.
            EXPECT_EQ(asked.front(), "/api/v1/apps") << c.label;
        }
    }
}

TEST_F(UpdaterCheckTest, ResultAndLogLinesOfASuccessfulCheck) {
    serve("/api/v1/apps", ok(kCatalogWithApp));
    testing::internal::CaptureStderr();
    auto info = check_update(settings_, nullptr, *process_tool_runner());
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(info);
    // The expected value holds current 1.3.5, latest 1.4.0, the catalog's downloadUrl, its
    // tagline, and true, since 1.4.0 is newer than 1.3.5. The captured log must be exactly these
    // two lines.
    EXPECT_EQ(*info, (UpdateInfo{"1.3.5", "1.4.0", "https://cdn.test/w.zip", "Loa ngoài", true}));
    EXPECT_EQ(err,
              "[Updater] Checking update for 'wavelark' (current: v1.3.5)...\n"
              "[Updater] Found app 'wavelark': remote=v1.4.0, local=v1.3.5, has_update=true\n");

    serve("/api/v1/apps", ok(kCatalogSecond));
    testing::internal::CaptureStderr();
    info = check_update(settings_, nullptr, *process_tool_runner());
    err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(info);
    // With no downloadUrl in the catalog, the expected URL is update_server_base +
    // "/api/v1/apps/wavelark/download". The update flag is false because remote equals local.
    EXPECT_EQ(*info, (UpdateInfo{"1.3.5", "1.3.5", settings_.update_server_base + "/api/v1/apps/wavelark/download",
                                 "Bản ổn định", false}));
    EXPECT_NE(err.find("[Updater] Found app 'wavelark': remote=v1.3.5, local=v1.3.5, has_update=false\n"),
              std::string::npos);
}

// Nothing is served, so both paths answer 404 and the whole stderr must be exactly the two lines
// below.
TEST_F(UpdaterCheckTest, UnreachableServerLogsOneLineAndGivesNone) {
    testing::internal::CaptureStderr();
    auto info = check_update(settings_, nullptr, *process_tool_runner());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(info);
    EXPECT_EQ(err,
              "[Updater] Checking update for 'wavelark' (current: v1.3.5)...\n"
              "[Updater] Unable to reach update server or app not found in catalog.\n");
}

// Both paths serve the app here, so any refusal below comes from the transport and not from the
// catalog.
TEST_F(UpdaterCheckTest, OnlyVerifiedHttpsIsAccepted) {
    serve("/api/v1/apps", ok(kCatalogWithApp));
    serve("/catalog.json", ok(kCatalogWithApp));
    {
        // A certificate from a CA curl does not trust.
        auto other = test::make_tls_files(dir_.path(), "other");
        // Within this block, curl verifies against a CA that did not sign the server's
        // certificate. The handshake fails before any request is handled, so this block adds no
        // hits.
        test::ScopedEnv untrusted("CURL_CA_BUNDLE", other.ca_cert);
        EXPECT_FALSE(check_update(settings_, nullptr, *process_tool_runner()));
    }
    {
        // The same catalog over plain HTTP is refused.
        test::LocalServer plain;
        plain.http().Get(".*", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(kCatalogWithApp, "application/json");
        });
        plain.start();
        Settings s = settings_;
        s.update_server_base = plain.base_url();
        // A copy of settings_ is changed, so the later checks still use the HTTPS server.
        EXPECT_FALSE(check_update(s, nullptr, *process_tool_runner()));

        // And so is a redirect from HTTPS to HTTP.
        serve("/api/v1/apps", redirect_to(plain.base_url() + "/api/v1/apps"));
        serve("/catalog.json", redirect_to(plain.base_url() + "/catalog.json"));
        EXPECT_FALSE(check_update(settings_, nullptr, *process_tool_runner()));
    }
    EXPECT_EQ(hits().size(), 2u);  // only the redirect requests reached the HTTPS server
}

// PATH holds only the temporary folder, where no curl lies, so curl cannot be started and the
// server sees no request.
TEST_F(UpdaterCheckTest, MissingCurlGivesNone) {
    serve("/api/v1/apps", ok(kCatalogWithApp));
    test::ScopedEnv path("PATH", dir_.path());
    EXPECT_FALSE(check_update(settings_, nullptr, *process_tool_runner()));
    EXPECT_TRUE(hits().empty());
}

TEST_F(UpdaterCheckTest, SourcePastTheTimeLimitFallsBackToTheSecond) {
    // curl gives up on its own limit (8 s, shortened here for the real curl on the first source);
    // the second source then answers.
    serve("/api/v1/apps", slow(kCatalogWithApp, 5000ms));
    serve("/catalog.json", ok(kCatalogSecond));
    test::ShortCurlLimits tools("0.5", "/api/v1/apps");
    auto info = check_update(settings_, nullptr, tools);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->latest_version, "1.3.5");
    const auto runs = tools.runs();
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_TRUE(runs[0].outcome.has_value());
    EXPECT_FALSE(runs[0].outcome->timed_out);
    // Two runs took place. The first was ended by curl's own limit (exit status kCurlTimedOut),
    // not by the runner's bound, since timed_out stays false.
    EXPECT_EQ(WEXITSTATUS(runs[0].outcome->status), test::kCurlTimedOut);
}

// The token is cancelled before the call, and both sources are slow, so a result could only come
// after 5 s. The check must give none.
TEST_F(UpdaterCheckTest, CancelledCheckGivesNone) {
    serve("/api/v1/apps", slow(kCatalogWithApp, 5000ms));
    serve("/catalog.json", slow(kCatalogWithApp, 5000ms));
    CancelToken cancel;
    cancel.cancel();
    EXPECT_FALSE(check_update(settings_, &cancel, *process_tool_runner()));
}

// The job reports through the channel: one UpdateChecked message per call, and a second try_recv
// finds nothing.
TEST_F(UpdaterCheckTest, JobSendsExactlyOneMessage) {
    serve("/api/v1/apps", ok(kCatalogWithApp));
    auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
    JobEnv env{std::make_shared<const Settings>(settings_), std::make_shared<const CancelToken>(),
               system_monotonic_clock(), process_tool_runner()};
    update_check_job(app_sink<UpdateChecked>(tx), env);
    auto message = rx.try_recv();
    ASSERT_TRUE(message);
    auto* checked = std::get_if<UpdateChecked>(&*message);
    ASSERT_NE(checked, nullptr);
    ASSERT_TRUE(checked->info);
    EXPECT_EQ(checked->info->latest_version, "1.4.0");
    EXPECT_FALSE(rx.try_recv());

    Settings unreachable = settings_;
    unreachable.update_server_base = "https://127.0.0.1:1";
    update_check_job(app_sink<UpdateChecked>(tx),
                     JobEnv{std::make_shared<const Settings>(unreachable), env.cancel, system_monotonic_clock(),
                            process_tool_runner()});
    message = rx.try_recv();
    ASSERT_TRUE(message);
    checked = std::get_if<UpdateChecked>(&*message);
    ASSERT_NE(checked, nullptr);
    EXPECT_FALSE(checked->info);

    rx.close();  // the main task is gone: the message is dropped without a word
    // The call only has to return; nothing is checked after it.
    update_check_job(app_sink<UpdateChecked>(tx), env);
}

}  // namespace
}  // namespace wavelark
