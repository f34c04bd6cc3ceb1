/*
 * Adds a time of day on top of S_OneDate, which keeps and parses the date part. SetFromText,
 * GetText and GetSqlLiteral hide the base methods of the same names and are not virtual, so a call
 * through an S_OneDate reference handles the date alone.
 */
#include "s_onedatetime.h"

#include <cstdlib>
#include <ctime>

#include "s_textutil.h"

namespace {

// Two decimal digits, as the date's month and day texts are written.
std::string TwoDigits(std::uint32_t value) { return s_text::LastDigits(value, 2); }

// substr throws only when the position lies beyond the end of the text. A text of exactly 17
// characters therefore gives an empty piece at 17, which atol turns into second 0.
std::uint32_t NumberAt(const std::string& text, std::size_t position) {
    return static_cast<std::uint32_t>(std::atol(text.substr(position, 2).c_str()));
}

}  // namespace

S_OneDateTime::S_OneDateTime() : hour(0), minute(0), second(0), isTimeNull(true) {}

S_OneDateTime::S_OneDateTime(const S_OneDateTime& other) = default;
S_OneDateTime& S_OneDateTime::operator=(const S_OneDateTime& other) = default;
S_OneDateTime::~S_OneDateTime() = default;

void S_OneDateTime::SetDateTime(std::uint32_t newYear, std::uint32_t newMonth, std::uint32_t newDay,
                                std::uint32_t newHour, std::uint32_t newMinute,
                                std::uint32_t newSecond) {
    // SetDate touches neither the time fields nor isTimeNull, so both must be handled here.
    SetDate(newYear, newMonth, newDay);
    hour = newHour;
    minute = newMinute;
    second = newSecond;
    isTimeNull = false;
}

bool S_OneDateTime::IsTimeNull() const { return isTimeNull; }

void S_OneDateTime::SetFromText(std::string text) {
    S_OneDate::SetFromText(text);
    if (IsNull()) return;
    // Each piece is taken before any field changes, so a text that is too short
    // leaves the time as it was.
    const std::uint32_t newHour = NumberAt(text, 11);
    const std::uint32_t newMinute = NumberAt(text, 14);
    const std::uint32_t newSecond = NumberAt(text, 17);
    hour = newHour;
    minute = newMinute;
    second = newSecond;
    isTimeNull = false;
}

// The clock is read once, so all six values belong to the same instant. tm_year counts from 1900
// and tm_mon from 0, hence the added 1900 and 1. localtime_r fills the local buffer instead of one
// shared by the process.
void S_OneDateTime::SetToNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SetDateTime(static_cast<std::uint32_t>(local.tm_year + 1900),
                static_cast<std::uint32_t>(local.tm_mon + 1),
                static_cast<std::uint32_t>(local.tm_mday),
                static_cast<std::uint32_t>(local.tm_hour), static_cast<std::uint32_t>(local.tm_min),
                static_cast<std::uint32_t>(local.tm_sec));
}

std::string S_OneDateTime::GetText() const {
    // A date set through SetDate alone still gives the all-zero text, because only the time flag
    // is tested.
    if (isTimeNull) return "0000-00-00 00:00:00";
    // The qualifier is needed: a plain GetText() would call this method again without end.
    return S_OneDate::GetText() + " " + GetHourText() + ":" + GetMinuteText() + ":" +
           GetSecondText();
}

// 2024-03-05 07:08:09 gives "#03/05/2024 07:08:09#".
std::string S_OneDateTime::GetSqlLiteral() const {
    return "#" + GetMonthText() + "/" + GetDayText() + "/" + GetYearText() + " " + GetHourText() +
           ":" + GetMinuteText() + ":" + GetSecondText() + "#";
}

std::string S_OneDateTime::GetHourText() const { return TwoDigits(hour); }
std::string S_OneDateTime::GetMinuteText() const { return TwoDigits(minute); }
std::string S_OneDateTime::GetSecondText() const { return TwoDigits(second); }
