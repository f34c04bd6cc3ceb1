/*
 * Holds a date as three unsigned numbers and derives its texts, its comparison number and its Jet
 * literal from them on each call. SetFromText parses and then goes through SetDate, which clears
 * the null flag. The digit texts cut a value to its width instead of failing.
 */
#include "s_onedate.h"

#include <cstdlib>

#include "s_textutil.h"

using s_text::LastDigits;

S_OneDate::S_OneDate() : day(0), month(0), year(0), isNull(true) {}

S_OneDate::S_OneDate(const S_OneDate& other) = default;
S_OneDate& S_OneDate::operator=(const S_OneDate& other) = default;
S_OneDate::~S_OneDate() = default;

void S_OneDate::SetDate(std::uint32_t newYear, std::uint32_t newMonth, std::uint32_t newDay) {
    year = newYear;
    month = newMonth;
    day = newDay;
    isNull = false;
}

bool S_OneDate::IsNull() const { return isNull; }

void S_OneDate::SetFromText(std::string text) {
    // All three pieces are taken before anything changes, so a text too short
    // for the month or day throws std::out_of_range with the date untouched.
    const std::string yearText = text.substr(0, 4);
    const std::string monthText = text.substr(5, 2);
    const std::string dayText = text.substr(8, 2);
    const long newYear = std::atol(yearText.c_str());
    const long newMonth = std::atol(monthText.c_str());
    const long newDay = std::atol(dayText.c_str());
    // atol gives 0 for a piece that does not start with a number, so this one test refuses both
    // "2024-00-10" and "2024-xx-10". The separators are not looked at: "2024/03/05" reads like
    // "2024-03-05".
    if (newYear != 0 && newMonth != 0 && newDay != 0) {
        SetDate(static_cast<std::uint32_t>(newYear), static_cast<std::uint32_t>(newMonth),
                static_cast<std::uint32_t>(newDay));
    }
}

std::string S_OneDate::GetText() const {
    if (isNull) return "0000-00-00";
    return GetYearText() + "-" + GetMonthText() + "-" + GetDayText();
}

// 2024-03-05 becomes 20240305. Numeric order is calendar order only while month and day stay below
// 100.
std::uint32_t S_OneDate::GetDateNumber() const { return day + month * 100u + year * 10000u; }

// A null date counts as 0 and so comes before any ordinary date; two null dates are not before
// each other.
bool S_OneDate::IsBefore(const S_OneDate& other) const {
    return GetDateNumber() < other.GetDateNumber();
}

std::string S_OneDate::GetSqlLiteral() const {
    // Written in place: every extraction's query holds one.
    char literal[] = "#MM/DD/YYYY#";
    // Offsets 1, 4 and 7 skip the opening mark and the slashes.
    s_text::WriteLastDigits(month, 2, literal + 1);
    s_text::WriteLastDigits(day, 2, literal + 4);
    s_text::WriteLastDigits(year, 4, literal + 7);
    return std::string(literal, sizeof literal - 1);
}

std::uint32_t S_OneDate::GetYear() const { return isNull ? 0 : year; }
std::uint32_t S_OneDate::GetMonth() const { return isNull ? 0 : month; }
std::uint32_t S_OneDate::GetDay() const { return isNull ? 0 : day; }

std::string S_OneDate::GetYearText() const { return LastDigits(year, 4); }
std::string S_OneDate::GetMonthText() const { return LastDigits(month, 2); }
std::string S_OneDate::GetDayText() const { return LastDigits(day, 2); }
