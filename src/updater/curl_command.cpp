/*
 * Builds curl argument lists: silent, following redirects, with connect and total time limits (4
 * and 8 seconds for the catalog, 10 and 120 for a download, which goes to output_path).
 */
#include "updater/curl_command.hpp"

namespace wavelark {
namespace {

void append_https_only(std::vector<std::string>& args, const std::string& url) {
    // "=https" allows only HTTPS, both for the first request and for every redirect.
    args.insert(args.end(), {"--proto", "=https", "--proto-redir", "=https", "--", url});
}

}  // namespace

std::vector<std::string> catalog_curl_command(const std::string& url) {
    std::vector<std::string> args{"curl", "-s", "-L", "--connect-timeout", "4", "--max-time", "8"};
    append_https_only(args, url);
    return args;
}

std::vector<std::string> download_curl_command(const std::string& url, const std::string& output_path) {
    std::vector<std::string> args{"curl", "-s",  "-L", "--connect-timeout", "10", "--max-time",
                                  "120",  "-o", output_path};
    append_https_only(args, url);
    return args;
}

}  // namespace wavelark
