#pragma once
// Command lines of the external curl runs. Both are confined to HTTPS, for the first request and
// every redirect, and verify the server's certificate; the URL comes after "--" so that a URL
// from the catalog can never be read as an option.
#include <string>
#include <vector>

namespace wavelark {

std::vector<std::string> catalog_curl_command(const std::string& url);
std::vector<std::string> download_curl_command(const std::string& url, const std::string& output_path);

}  // namespace wavelark
