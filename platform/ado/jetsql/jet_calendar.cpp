/*
 * Checks, converts and formats dates by way of day counts, leaving the calendar arithmetic itself
 * to com::civil. That code counts days from 1970, and kDateEpochFrom1970 shifts them to the Jet
 * epoch and back. Both ways in, ParseCanonicalText and DateFromJetValue, build a local value, pass
 * it through IsValidDateTime and assign out only on success, so a failed call leaves the caller's
 * value untouched.
 */
#include "ado/jetsql/jet_calendar.h"

#include <cmath>
#include <cstdio>

#include "com/civil_calendar.h"

namespace ado::jetsql {

namespace {

using com::civil::DaysFromCivil;
using com::civil::DaysInMonth;
using com::civil::kDateEpochFrom1970;

// Takes exactly count digits, with no sign or blank, and leaves p just past them. On failure p may
// already have moved, so callers give up rather than try another form.
bool ReadDigits(const char*& p, const char* end, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (p == end || *p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        ++p;
    }
    return true;
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
    // The month is checked before DaysInMonth is called, so that function sees only 1 to 12.
    return year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool IsValidDateTime(const CivilDateTime& v) {
    return IsValidDate(v.year, v.month, v.day) && v.hour >= 0 && v.hour <= 23 && v.minute >= 0 &&
           v.minute <= 59 && v.second >= 0 && v.second <= 59;
}

std::int64_t DaysFromEpoch(int year, int month, int day) {
    return DaysFromCivil(year, month, day) - kDateEpochFrom1970;
}

CivilDateTime DateFromEpochDays(std::int64_t days) {
    CivilDateTime out;
    com::civil::CivilFromDays(days + kDateEpochFrom1970, out.year, out.month, out.day);
    return out;
}

int Weekday(int year, int month, int day) {
    // 1970-01-01 was a Thursday (Sunday = 0 .. Saturday = 6 gives 4).
    const std::int64_t z = DaysFromCivil(year, month, day);
    // In C++ the remainder of a negative number is negative or zero, so 7 is added before the
    // second %. For 1969-12-27, z is -5 and (-5 + 7 + 4) % 7 is 6, a Saturday, returned as 7.
    const std::int64_t w = ((z % 7) + 7 + 4) % 7;
    return static_cast<int>(w) + 1;
}

int DayOfYear(int year, int month, int day) {
    return static_cast<int>(DaysFromCivil(year, month, day) - DaysFromCivil(year, 1, 1)) + 1;
}

std::string CanonicalText(const CivilDateTime& v) {
    char buffer[32];
    if (v.hour == 0 && v.minute == 0 && v.second == 0) {
        // The year is padded to four digits because ParseCanonicalText demands four: year 100 is
        // written as 0100.
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", v.year, v.month, v.day);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month,
                      v.day, v.hour, v.minute, v.second);
    }
    return buffer;
}

bool ParseCanonicalText(const char* text, std::size_t length, CivilDateTime& out) {
    const char* p = text;
    const char* end = text + length;
    while (p != end && *p == ' ') ++p;
    while (end != p && end[-1] == ' ') --end;
    CivilDateTime v;
    if (!ReadDigits(p, end, 4, v.year) || p == end || *p++ != '-' ||
        !ReadDigits(p, end, 2, v.month) || p == end || *p++ != '-' ||
        !ReadDigits(p, end, 2, v.day)) {
        return false;
    }
    if (p != end) {
        if (*p != ' ' && *p != 'T') return false;
        ++p;
        if (!ReadDigits(p, end, 2, v.hour) || p == end || *p++ != ':' ||
            !ReadDigits(p, end, 2, v.minute)) {
            return false;
        }
        if (p != end) {
            if (*p++ != ':' || !ReadDigits(p, end, 2, v.second)) return false;
            if (p != end) {
                // A point needs at least one digit after it, so "12:30:05." is refused.
                if (*p++ != '.' || p == end) return false;
                while (p != end && *p >= '0' && *p <= '9') ++p;
                if (p != end) return false;
            }
        }
    }
    // The digits alone would let 2023-02-30 or 25:00 through. A text without a time passes as
    // midnight, from the zero defaults.
    if (!IsValidDateTime(v)) return false;
    out = v;
    return true;
}

bool DateFromJetValue(double value, CivilDateTime& out) {
    static const double kMinDays = static_cast<double>(DaysFromEpoch(kMinYear, 1, 1));
    static const double kMaxDays = static_cast<double>(DaysFromEpoch(kMaxYear, 12, 31)) + 1.0;
    // Before the epoch the fraction still counts forward, so values down to just above kMinDays -
    // 1 truncate to the first valid day. The test also keeps the later cast to an integer within
    // range.
    if (!std::isfinite(value) || value <= kMinDays - 1.0 || value >= kMaxDays) return false;
    // The whole part counts days; the fraction's magnitude is the time of day,
    // so -1.25 is 1899-12-29 06:00.
    double wholeDays = std::trunc(value);
    long long seconds = std::llround(std::fabs(value - wholeDays) * 86400.0);
    if (seconds >= 86400) {
        // Rounded up to the next midnight, which is one day later in time.
        seconds -= 86400;
        // For 1.999999 the fraction rounds to 86400 seconds, giving day 2 at 00:00; for -1.999999
        // it gives day 0.
        wholeDays += 1.0;
    }
    const auto days = static_cast<std::int64_t>(wholeDays);
    CivilDateTime v = DateFromEpochDays(days);
    v.hour = static_cast<int>(seconds / 3600);
    v.minute = static_cast<int>(seconds / 60 % 60);
    v.second = static_cast<int>(seconds % 60);
    // Rounding up in the last half second of 9999-12-31 reaches year 10000, which the range test
    // above could not catch.
    if (!IsValidDateTime(v)) return false;
    out = v;
    return true;
}

}  // namespace ado::jetsql
