#include "day_number.h"

#include <cstdio>

#include "com/civil_calendar.h"

namespace ovextool {

namespace {

bool AllDigits(const std::string& text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return !text.empty();
}

}  // namespace

// The library takes dates of the years 100 to 9999 only (those a date value
// holds); an earlier year is refused here as a usage error rather than sent.
constexpr int kFirstYear = 100;

std::optional<std::uint32_t> ParseDayNumber(const std::string& text) {
    std::string digits;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        digits = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
    } else if (text.size() == 8) {
        digits = text;
    } else {
        return std::nullopt;
    }
    if (!AllDigits(digits)) return std::nullopt;
    int year = std::stoi(digits.substr(0, 4));
    int month = std::stoi(digits.substr(4, 2));
    int day = std::stoi(digits.substr(6, 2));
    if (year < kFirstYear || month < 1 || month > 12 || day < 1 ||
        day > com::civil::DaysInMonth(year, month)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(year * 10000 + month * 100 + day);
}

std::string FormatDayNumber(std::uint32_t day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", day / 10000, day / 100 % 100, day % 100);
    return text;
}

}  // namespace ovextool
