#pragma once
// UTC date and time with nanosecond precision, and its RFC 3339 text form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wavelark {

struct UtcTime {
    int64_t seconds = 0;      // since 1970-01-01T00:00:00Z
    uint32_t nanoseconds = 0;  // 0 .. 999,999,999
    friend bool operator==(const UtcTime&, const UtcTime&) = default;
};

UtcTime utc_now();
// "YYYY-MM-DDTHH:MM:SSZ" with a fraction only when the nanoseconds are not zero: 3 digits for whole
// milliseconds, 6 for whole microseconds, else 9.
std::string format_rfc3339(const UtcTime& time);
// Accepts "T", "t" or a space between date and time, an optional fraction of 1 to 9 digits, and
// "Z", "z" or a numeric offset "+HH:MM" / "-HH:MM"; the result is converted to UTC.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

}  // namespace wavelark
