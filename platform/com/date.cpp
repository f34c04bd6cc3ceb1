// The calendar behind VT_DATE: day numbers counted from 1899-12-30, the time
// of day as the fraction. For a negative day number the time is the absolute
// value of the fraction (-1.25 is 1899-12-29 06:00).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "com/civil_calendar.h"
#include "com/variant.h"

namespace com {
namespace {

using civil::DaysInMonth;
using civil::kDateEpochFrom1970;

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
    const double dayNumber =
        static_cast<double>(civil::DaysFromCivil(year, month, day) - kDateEpochFrom1970);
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
    civil::CivilFromDays(dayNumber + kDateEpochFrom1970, *year, *month, *day);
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
