#pragma once
// The host part of a URL, for messages that name a server.
#include <string>
#include <string_view>

namespace wavelark {

// The host part of a URL ("https://user@host:8443/x" gives "host").
std::string url_host(std::string_view url);

}  // namespace wavelark
