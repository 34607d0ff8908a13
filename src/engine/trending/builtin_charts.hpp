#pragma once
// Charts compiled into the program, shown until the chart store holds a list for the tab.
#include <vector>

#include "records/track.hpp"

namespace wavelark {

std::vector<Track> fallback_chart_local();
std::vector<Track> fallback_chart_global();

}  // namespace wavelark
