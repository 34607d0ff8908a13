/*
 * Tracks failed cover downloads per URL: the download job calls note_cover_failed or
 * note_cover_loaded as it ends, and the frame step asks cover_waiting before probing disk or
 * network; the callers hold the pending mutex while doing so.
 */
#include "engine/cover_art/cover_retry.hpp"

#include <algorithm>

namespace wavelark {
namespace {

constexpr std::chrono::milliseconds kFirstWait{2000};
constexpr std::chrono::milliseconds kLongestWait{5 * 60 * 1000};

}  // namespace

std::chrono::milliseconds cover_retry_wait(uint32_t failures) {
    std::chrono::milliseconds wait = kFirstWait;
    // Doubling stops at the cap, so huge counts loop only a few times and cannot overflow: 1
    // failure waits 2 s, 3 wait 8 s, 9 or more wait 300 s.
    for (uint32_t i = 1; i < failures && wait < kLongestWait; ++i) wait *= 2;
    return std::min(wait, kLongestWait);
}

void note_cover_failed(CoverRetries& retries, const std::string& url, MonotonicClock::Instant now) {
    CoverRetry& retry = retries[url];
    if (retry.failures < UINT32_MAX) retry.failures += 1;
    retry.next_attempt = now + cover_retry_wait(retry.failures);
}

void note_cover_loaded(CoverRetries& retries, const std::string& url) { retries.erase(url); }

bool cover_waiting(const CoverRetries& retries, const std::string& url, MonotonicClock::Instant now) {
    auto it = retries.find(url);
    return it != retries.end() && now < it->second.next_attempt;
}

}  // namespace wavelark
