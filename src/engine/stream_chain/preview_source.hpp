#pragma once
// The track's own 30-second preview, the source of last resort.
#include <memory>

#include "engine/stream_chain/stream_source.hpp"

namespace wavelark {

// Answers with an unchanged copy of the track's preview address, also when it is empty.
std::shared_ptr<const StreamSource> make_preview_source();

}  // namespace wavelark
