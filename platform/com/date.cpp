// The calendar behind VT_DATE: day numbers counted from 1899-12-30, the time
// of day as the fraction. For a negative day number the time is the absolute
// value of the fraction (-1.25 is 1899-12-29 06:00).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "com/variant.h"

namespace com {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (exact for any year).
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int* year, int* month, int* day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (m <= 2));
    *month = m;
    *day = d;
}

// A constant, not computed at start-up: dates may be converted while static
// objects elsewhere are still being constructed.
constexpr std::int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool ReadDigits(const std::string& text, std::size_t pos, std::size_t count, int* out) {
    if (pos + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *out = value;
    return true;
}

}  // namespace

bool DateFromParts(int year, int month, int day, int hour, int minute, int second, DATE* out) {
    if (year < 100 || year > 9999 || month < 1 || month > 12) return false;
    if (day < 1 || day > DaysInMonth(year, month)) return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return false;
    }
    const double dayNumber = static_cast<double>(DaysFromCivil(year, month, day) - kEpochOffset);
    const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    *out = dayNumber < 0 ? dayNumber - fraction : dayNumber + fraction;
    return true;
}

void DateToParts(DATE value, int* year, int* month, int* day, int* hour, int* minute, int* second) {
    if (!std::isfinite(value)) value = 0;
    double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    std::int64_t seconds = std::llround(fraction * 86400.0);
    std::int64_t dayNumber = static_cast<std::int64_t>(whole);
    if (seconds >= 86400) {  // a time that rounds to midnight belongs to the next day
        seconds -= 86400;
        dayNumber += 1;
    }
    CivilFromDays(dayNumber + kEpochOffset, year, month, day);
    *hour = static_cast<int>(seconds / 3600);
    *minute = static_cast<int>(seconds / 60 % 60);
    *second = static_cast<int>(seconds % 60);
}

std::string DateToCanonicalText(DATE value) {
    int y, mo, d, h, mi, s;
    DateToParts(value, &y, &mo, &d, &h, &mi, &s);
    char buffer[48];
    if (h == 0 && mi == 0 && s == 0) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, mo, d);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    }
    return buffer;
}

bool DateFromCanonicalText(const std::string& text, DATE* out) {
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (text.size() != 10 && text.size() != 19) return false;
    if (!ReadDigits(text, 0, 4, &y) || text[4] != '-' || !ReadDigits(text, 5, 2, &mo) ||
        text[7] != '-' || !ReadDigits(text, 8, 2, &d)) {
        return false;
    }
    if (text.size() == 19 &&
        (text[10] != ' ' || !ReadDigits(text, 11, 2, &h) || text[13] != ':' ||
         !ReadDigits(text, 14, 2, &mi) || text[16] != ':' || !ReadDigits(text, 17, 2, &s))) {
        return false;
    }
    return DateFromParts(y, mo, d, h, mi, s, out);
}

}  // namespace com
