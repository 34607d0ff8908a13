#pragma once
// The update server's addresses and its app catalog.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/settings.hpp"
#include "records/update_info.hpp"

namespace wavelark {

// The two catalog sources, asked in this order.
std::array<std::string, 2> update_catalog_urls(const Settings& settings);
// The archive URL used when the catalog names none.
std::string default_download_url(const Settings& settings);

// The update information for this application from one catalog text; none when the text is not
// JSON, not a catalog of the expected shape, or does not list the application.
std::optional<UpdateInfo> update_info_from_catalog(std::string_view body, const Settings& settings);

}  // namespace wavelark
