#pragma once
// When a cover whose download failed may be asked for again. The wait starts at 2 s and doubles with
// each failure in a row, up to 5 minutes, so a broken cover URL costs a few requests a minute rather
// than one per frame. A cover that loads is forgotten here.
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/os/clock.hpp"

namespace wavelark {

struct CoverRetry {
    uint32_t failures = 0;  // in a row
    MonotonicClock::Instant next_attempt{};
};

// Cover URLs whose last download failed.
using CoverRetries = std::unordered_map<std::string, CoverRetry>;

// The wait after the given number of failures in a row (at least 1).
std::chrono::milliseconds cover_retry_wait(uint32_t failures);

void note_cover_failed(CoverRetries& retries, const std::string& url, MonotonicClock::Instant now);
void note_cover_loaded(CoverRetries& retries, const std::string& url);

// True while the URL's wait after its last failure has not yet run out.
bool cover_waiting(const CoverRetries& retries, const std::string& url, MonotonicClock::Instant now);

}  // namespace wavelark
