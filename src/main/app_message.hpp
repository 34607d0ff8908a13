#pragma once
// The results background jobs hand back to the main task, one message per result. Each job knows
// only its own result type and sends it into a sink; the main task turns its channel's sender into
// such a sink with app_sink.
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/cover_art/cover_art.hpp"
#include "engine/lyrics/lyrics_task.hpp"
#include "engine/stream_chain/stream_chain.hpp"
#include "engine/tidal/tidal_client.hpp"
#include "engine/trending/chart_refresh.hpp"
#include "platform/os/channel.hpp"
#include "platform/os/sink.hpp"
#include "updater/updater.hpp"

namespace wavelark {

using AppMessage = std::variant<ChartLoaded, SearchResults, CoverLoaded, StreamReady, PlaybackError, UpdateChecked,
                                UpdateInstalled, LyricsLoaded>;

inline constexpr size_t kAppChannelCapacity = 64;
using AppSender = Sender<AppMessage>;
using AppReceiver = Receiver<AppMessage>;

// A job's sink whose results arrive on the app channel as messages: a result that is itself a
// variant of messages (the stream job's) arrives as the message it holds.
template <class Result>
Sink<Result> app_sink(AppSender app_tx) {
    return Sink<Result>([app_tx = std::move(app_tx)](Result result) {
        if constexpr (std::is_constructible_v<AppMessage, Result&&>) {
            return app_tx.send(AppMessage(std::move(result)));
        } else {
            return std::visit([&](auto& message) { return app_tx.send(AppMessage(std::move(message))); }, result);
        }
    });
}

}  // namespace wavelark
