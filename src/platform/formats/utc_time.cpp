/*
 * Converts between UtcTime seconds since the Unix epoch and RFC 3339 text. Both directions go
 * through a day count: format_rfc3339 floors the seconds to whole days and turns them into a date
 * with civil_from_days. parse_rfc3339 reads fixed-width fields with read_digits and expect and
 * checks their ranges. It then builds seconds from days_from_civil and subtracts the offset
 * written in the text; no time zone table is used.
 */
#include "platform/formats/utc_time.hpp"

#include <chrono>
#include <cstdio>

namespace wavelark {
namespace {

// Days since 1970-01-01 for a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts the leap day last. Example: 1970-01-01 becomes year 1969, day
    // 306 of that year, era 4 and day 135080 of the era, and 4*146097+135080-719468 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // This is the same 719468 days_from_civil subtracts, so the two functions invert each other.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// On failure neither pos nor out changes; on success pos moves past exactly count digits, so a
// sign or a space is never read as a digit.
bool read_digits(std::string_view text, size_t& pos, size_t count, unsigned& out) {
    if (pos + count > text.size()) return false;
    unsigned value = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos += count;
    out = value;
    return true;
}

bool expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

UtcTime utc_now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // C++ division truncates toward zero, so a clock before 1970 gives a negative remainder;
    // borrowing one second moves it into 0..999999999.
    int64_t secs = ns / 1000000000;
    int64_t rem = ns % 1000000000;
    if (rem < 0) {
        rem += 1000000000;
        --secs;
    }
    return {secs, static_cast<uint32_t>(rem)};
}

std::string format_rfc3339(const UtcTime& time) {
    int64_t days = time.seconds / 86400;
    int64_t secs_of_day = time.seconds % 86400;
    // The same flooring as utc_now: seconds -1 gives day -1 and 86399 seconds, printed as
    // 1969-12-31T23:59:59Z.
    if (secs_of_day < 0) {
        secs_of_day += 86400;
        --days;
    }
    int64_t year;
    unsigned month, day;
    civil_from_days(days, year, month, day);
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld",
                          static_cast<long long>(year), month, day, static_cast<long long>(secs_of_day / 3600),
                          static_cast<long long>(secs_of_day / 60 % 60), static_cast<long long>(secs_of_day % 60));
    std::string text(buffer, static_cast<size_t>(n));
    const uint32_t ns = time.nanoseconds;
    if (ns != 0) {
        // Example: 250000000 ns prints .250, 250000 ns prints .000250 and 250001 ns prints
        // .000250001.
        if (ns % 1000000 == 0) {
            n = std::snprintf(buffer, sizeof buffer, ".%03u", ns / 1000000);
        } else if (ns % 1000 == 0) {
            n = std::snprintf(buffer, sizeof buffer, ".%06u", ns / 1000);
        } else {
            n = std::snprintf(buffer, sizeof buffer, ".%09u", ns);
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    text.push_back('Z');
    return text;
}

std::optional<UtcTime> parse_rfc3339(std::string_view text) {
    size_t pos = 0;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!read_digits(text, pos, 4, year) || !expect(text, pos, '-') || !read_digits(text, pos, 2, month) ||
        !expect(text, pos, '-') || !read_digits(text, pos, 2, day))
        return std::nullopt;
    if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) return std::nullopt;
    ++pos;
    if (!read_digits(text, pos, 2, hour) || !expect(text, pos, ':') || !read_digits(text, pos, 2, minute) ||
        !expect(text, pos, ':') || !read_digits(text, pos, 2, second))
        return std::nullopt;
    // The ranges are checked only after all six fields are read; February 29 passes only in a leap
    // year, e.g. 2000 but not 1900.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;  // 60: a leap second

    uint32_t nanos = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Digits past the ninth are read and dropped, so the fraction is truncated, not
            // rounded.
            if (digits < 9) nanos = nanos * 10 + static_cast<uint32_t>(text[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0) return std::nullopt;
        // Scales to nanoseconds: ".5" reads 5, which becomes 500000000.
        for (size_t i = digits; i < 9; ++i) nanos *= 10;
    }

    int64_t offset = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        unsigned oh, om;
        if (!read_digits(text, pos, 2, oh) || !expect(text, pos, ':') || !read_digits(text, pos, 2, om))
            return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        // Local time minus the offset is UTC: 12:00:00+02:00 has an offset of 7200 and gives
        // 10:00:00Z.
        offset = sign * static_cast<int64_t>(oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    // Anything after the zone, even white space, makes the text invalid.
    if (pos != text.size()) return std::nullopt;

    // A leap second is folded into the next second.
    int64_t seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return UtcTime{seconds, nanos};
}

}  // namespace wavelark
