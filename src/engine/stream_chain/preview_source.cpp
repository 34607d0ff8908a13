/*
 * Offers the track's own preview address as a stream source: find_stream returns
 * request.track.preview_url as it is, so an empty optional means no preview.
 */
#include "engine/stream_chain/preview_source.hpp"

namespace wavelark {
namespace {

class PreviewSource final : public StreamSource {
public:
    std::optional<std::string> find_stream(const StreamRequest& request) const override {
        return request.track.preview_url;
    }
};

}  // namespace

std::shared_ptr<const StreamSource> make_preview_source() { return std::make_shared<const PreviewSource>(); }

}  // namespace wavelark
