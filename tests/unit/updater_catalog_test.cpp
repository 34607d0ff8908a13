/*
 * Checks the updater's pure helpers against fixed inputs. It covers how catalog and download
 * addresses are built from the settings' server base, how a catalog body becomes an UpdateInfo or
 * nothing, and the argument lists passed to curl. It also covers the shell text used for chmod,
 * which archive entry names are accepted, the default modes given to extracted files, and the text
 * of a folder-creation error. Table-driven tests run every row through one function and tag each
 * failure with the row's label, name or path.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "updater/archive_extract.hpp"
#include "updater/catalog.hpp"
#include "updater/curl_command.hpp"
#include "updater/update_install.hpp"

namespace wavelark {
namespace {

// Only the server base is set, so every expected address below can be written out literally; all
// other fields keep their defaults.
Settings test_settings() {
    Settings s;
    s.update_server_base = "https://updates.example.test";
    return s;
}

// The address expected whenever a catalog entry gives no usable downloadUrl: the server base
// followed by this application's download path.
const std::string kDefaultUrl = "https://updates.example.test/api/v1/apps/wavelark/download";

TEST(UpdaterCatalog, AddressesFollowTheServerBase) {
    const Settings s = test_settings();
    auto urls = update_catalog_urls(s);
    EXPECT_EQ(urls[0], "https://updates.example.test/api/v1/apps");
    EXPECT_EQ(urls[1], "https://updates.example.test/catalog.json");
    EXPECT_EQ(default_download_url(s), kDefaultUrl);
    EXPECT_EQ(default_update_url(std::nullopt, s), kDefaultUrl);
    // A stored URL replaces the built default, and only std::nullopt falls back to it.
    EXPECT_EQ(default_update_url(std::string("https://cdn.test/x.zip"), s), "https://cdn.test/x.zip");
    // A stored URL is passed on as it stands, even an empty one.
    EXPECT_EQ(default_update_url(std::string(""), s), "");
    // A default-constructed Settings checks that the suffix is appended to whatever built-in base
    // it carries, without fixing that base in the test.
    Settings built_in;
    EXPECT_EQ(default_download_url(built_in), built_in.update_server_base + "/api/v1/apps/wavelark/download");
}

struct CatalogCase {
    const char* label;
    std::string body;
    std::optional<UpdateInfo> expected;
};

// The first field is always "1.3.5", and has_update is given by hand, so each row states whether
// its version counts as newer than 1.3.5.
UpdateInfo info(std::string latest, std::string url, std::string notes, bool has_update) {
    return UpdateInfo{"1.3.5", std::move(latest), std::move(url), std::move(notes), has_update};
}

// A tagline is preferred over the description, and a tagline key that is present but null stops
// the fallback to the description. A missing or non-string version becomes "1.0.0", which is not
// newer than 1.3.5, while an empty string is kept as it is. The std::nullopt rows show that the id
// match is exact and case-sensitive, that "apps" must be an array inside a top-level object, and
// that the body must be one complete JSON document with only white space around it.
TEST(UpdaterCatalog, ReadsTheEntryOfThisApplication) {
    const std::vector<CatalogCase> cases = {
        {"full entry",
         R"({"apps":[{"id":"wavelark","version":"1.4.0","downloadUrl":"https://cdn.test/w.zip","tagline":"New","description":"Long"}]})",
         info("1.4.0", "https://cdn.test/w.zip", "New", true)},
        {"first matching entry wins, others ignored",
         R"({"apps":[{"id":"other","version":"9"},{"id":"wavelark","version":"1.3.5"},{"id":"wavelark","version":"2.0"}]})",
         info("1.3.5", kDefaultUrl, "", false)},
        {"non-objects and bad ids passed over",
         R"({"apps":[1,"wavelark",null,[],{"version":"5"},{"id":7},{"id":null},{"id":"wavelark","version":"1.3.6"}]})",
         info("1.3.6", kDefaultUrl, "", true)},
        {"description when no tagline key",
         R"({"apps":[{"id":"wavelark","version":"1.3.5","description":"Desc"}]})",
         info("1.3.5", kDefaultUrl, "Desc", false)},
        {"null tagline hides the description",
         R"({"apps":[{"id":"wavelark","tagline":null,"description":"Desc"}]})",
         info("1.0.0", kDefaultUrl, "", false)},
        {"numeric description gives empty notes",
         R"({"apps":[{"id":"wavelark","description":5}]})", info("1.0.0", kDefaultUrl, "", false)},
        {"missing version", R"({"apps":[{"id":"wavelark"}]})", info("1.0.0", kDefaultUrl, "", false)},
        {"numeric version", R"({"apps":[{"id":"wavelark","version":2}]})", info("1.0.0", kDefaultUrl, "", false)},
        {"empty version kept", R"({"apps":[{"id":"wavelark","version":""}]})", info("", kDefaultUrl, "", false)},
        {"downloadUrl #", R"({"apps":[{"id":"wavelark","version":"1.4","downloadUrl":"#"}]})",
         info("1.4", kDefaultUrl, "", true)},
        {"downloadUrl empty", R"({"apps":[{"id":"wavelark","version":"1.4","downloadUrl":""}]})",
         info("1.4", kDefaultUrl, "", true)},
        {"downloadUrl numeric", R"({"apps":[{"id":"wavelark","version":"1.4","downloadUrl":12}]})",
         info("1.4", kDefaultUrl, "", true)},
        {"white space around the document", " \n{\"apps\":[{\"id\":\"wavelark\",\"version\":\"1.3.6\"}]}\n ",
         info("1.3.6", kDefaultUrl, "", true)},
        {"other keys ignored", R"({"count":1,"apps":[{"id":"wavelark","version":"1.3.5","icon":"x"}],"x":{}})",
         info("1.3.5", kDefaultUrl, "", false)},
        {"id differs in case", R"({"apps":[{"id":"Wavelark","version":"9"}]})", std::nullopt},
        {"id with spaces", R"({"apps":[{"id":" wavelark","version":"9"}]})", std::nullopt},
        {"top-level array", R"([{"id":"wavelark","version":"9"}])", std::nullopt},
        {"apps missing", R"({"applications":[{"id":"wavelark"}]})", std::nullopt},
        {"apps empty", R"({"apps":[]})", std::nullopt},
        {"apps an object", R"({"apps":{"id":"wavelark"}})", std::nullopt},
        {"apps a string", R"({"apps":"wavelark"})", std::nullopt},
        {"only other apps", R"({"apps":[{"id":"other","version":"9"}]})", std::nullopt},
        {"not JSON", "<html><body>502 Bad Gateway</body></html>", std::nullopt},
        {"truncated JSON", R"({"apps":[{"id":"wavelark","version":"9"})", std::nullopt},
        {"trailing garbage", R"({"apps":[{"id":"wavelark"}]} x)", std::nullopt},
        {"empty text", "", std::nullopt},
        {"JSON null", "null", std::nullopt},
    };
    const Settings s = test_settings();
    for (const auto& c : cases) EXPECT_EQ(update_info_from_catalog(c.body, s), c.expected) << c.label;
}

// The URL comes after "--", so a value starting with a dash, such as "-o/etc/passwd", is read as a
// URL rather than an option. "--proto" and "--proto-redir" set to "=https" allow only https, also
// across redirects. The download gets longer timeouts and writes to the given file through "-o".
TEST(UpdaterCurl, CommandLinesAreHttpsOnlyWithTheUrlLast) {
    EXPECT_EQ(catalog_curl_command("https://u.test/api/v1/apps"),
              (std::vector<std::string>{"curl", "-s", "-L", "--connect-timeout", "4", "--max-time", "8", "--proto",
                                        "=https", "--proto-redir", "=https", "--", "https://u.test/api/v1/apps"}));
    EXPECT_EQ(download_curl_command("-o/etc/passwd", "/tmp/update_wavelark.zip"),
              (std::vector<std::string>{"curl", "-s", "-L", "--connect-timeout", "10", "--max-time", "120", "-o",
                                        "/tmp/update_wavelark.zip", "--proto", "=https", "--proto-redir", "=https",
                                        "--", "-o/etc/passwd"}));
}

// A folder made only of plain characters is left bare, and any other is single-quoted, with each
// embedded quote written as '\''. The globs stay outside the quotes so the shell still expands
// them. Errors are discarded and "|| true" makes the command succeed anyway.
TEST(UpdaterInstallCommand, ChmodCommandKeepsTheFolderOneWord) {
    EXPECT_EQ(make_executable_command("/mnt/SDCARD/Apps/wavelark"),
              "chmod +x /mnt/SDCARD/Apps/wavelark/bin/* /mnt/SDCARD/Apps/wavelark/launch.sh 2>/dev/null || true");
    EXPECT_EQ(make_executable_command("/tmp/my apps/it's"),
              "chmod +x '/tmp/my apps/it'\\''s'/bin/* '/tmp/my apps/it'\\''s'/launch.sh 2>/dev/null || true");
    EXPECT_EQ(make_executable_command("/x;rm -rf y"),
              "chmod +x '/x;rm -rf y'/bin/* '/x;rm -rf y'/launch.sh 2>/dev/null || true");
}

// Names are judged as text alone. A name fails if it is absolute, holds a NUL byte, or if its ".."
// segments climb above the starting folder at any point. "a/../b" passes, while "a/./../.." fails
// because "." leaves the depth unchanged and the second ".." goes one level above the start. An
// empty name is accepted.
TEST(UpdaterExtract, EntryNamesMustStayInside) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"launch.sh", true},
        {"bin/", true},
        {"bin/tool", true},
        {"a/../b", true},
        {"a/b/../../c", true},
        {"./x", true},
        {"a//b", true},
        {"..\\evil", true},  // a backslash is an ordinary character here
        {"...", true},
        {"", true},
        {"/etc/passwd", false},
        {"/", false},
        {"../x", false},
        {"..", false},
        {"../", false},
        {"a/../../x", false},
        {"./../x", false},
        {"a/./../..", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(entry_name_stays_inside(name), ok) << name;
}

// 0755 goes to paths with a "bin" folder segment, which includes "bin/" itself, and to names
// ending in ".sh" with a non-empty stem, compared case-sensitively; a trailing slash is ignored
// for the ".sh" test. "/apps/w/bin" without a slash and every other path get std::nullopt.
TEST(UpdaterExtract, DefaultModesForProgramsAndScripts) {
    const std::vector<std::pair<std::string, std::optional<unsigned>>> cases = {
        {"/apps/w/bin/tool", 0755u},
        {"/apps/w/bin/", 0755u},
        {"/apps/w/lib/bin/x", 0755u},
        {"/apps/w/launch.sh", 0755u},
        {"/apps/w/x.tar.sh", 0755u},
        {"/apps/w/scripts.sh/", 0755u},
        {"/apps/w/.sh", std::nullopt},
        {"/apps/w/launch.SH", std::nullopt},
        {"/apps/w/launch.shx", std::nullopt},
        {"/apps/w/binary", std::nullopt},
        {"/apps/w/bin", std::nullopt},
        {"/apps/w/readme.txt", std::nullopt},
    };
    for (const auto& [path, mode] : cases) EXPECT_EQ(default_extracted_mode(path), mode) << path;
}

TEST(UpdaterExtract, MkdirErrorText) {
    // The system's error text is appended unchanged after a fixed prefix.
    EXPECT_EQ(format_mkdir_error("Permission denied"), "Lỗi tạo thư mục: Permission denied");
}

}  // namespace
}  // namespace wavelark
