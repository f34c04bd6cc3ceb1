// The platform's one calendar: proleptic Gregorian arithmetic on day counts
// (the era/day-of-era method, exact for any year), the dates and times a date
// value can hold (years 100 to 9999, to the millisecond), their conversion to
// and from date values (days since 1899-12-30, the time of day as the fraction),
// and the canonical text the databases store a date as, with its one writer
// and its one parser. The VT_DATE conversions, the Jet SQL dialect, the
// providers and the tools all use these. Nothing here keeps state, so it
// serves equally while static objects are still being constructed. Not
// installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace com::civil {

constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;

constexpr bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days in a month of year. REQUIRES: month 1..12.
constexpr int DaysInMonth(int year, int month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to year-month-day; negative before it.
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The date that lies days after 1970-01-01 (before it when negative).
inline void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Days from 1970-01-01 to 1899-12-30, the day that date values count from.
constexpr std::int64_t kDateEpochFrom1970 = DaysFromCivil(1899, 12, 30);

struct CivilDateTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;  // 0..999
};

// How finely a date value is split into a time of day.
enum class TimeStep {
    // Whole seconds, as the date functions give a value's parts (DatePart,
    // com::DateToParts).
    kSecond,
    // Milliseconds: all that a date value holds exactly in every year of the
    // calendar (a double of 2.9 million days keeps steps of 40 microseconds),
    // so what its canonical text keeps.
    kMillisecond,
};

// True when year/month/day name a real day within kMinYear..kMaxYear.
bool IsValidDate(int year, int month, int day);
// True when the date is valid and the time lies within 00:00:00.000 .. 23:59:59.999.
bool IsValidDateTime(const CivilDateTime& value);

// Days from 1899-12-30 to the given (valid) date; negative before it.
std::int64_t DaysFromEpoch(int year, int month, int day);
// The date a day count (relative to 1899-12-30) falls on; the time stays 0.
CivilDateTime DateFromEpochDays(std::int64_t days);

// Day of the week of a valid date, Sunday = 1 .. Saturday = 7.
int Weekday(int year, int month, int day);
// Day of the year of a valid date, 1 January = 1.
int DayOfYear(int year, int month, int day);

// A date value split into its date and time, rounded to the step (to the
// second by way of the millisecond, so that a value and its canonical text
// give the same parts); a time that rounds to midnight belongs to the next
// day. For a negative value the time is the magnitude of the fraction,
// counted forward from midnight (-1.25 is 1899-12-29 06:00). Any year comes
// out; a value that is not finite is taken as 0.
CivilDateTime SplitDateValue(double value, TimeStep step = TimeStep::kSecond);
// The same, false (out unchanged) for a value that is not finite or that does
// not round to a valid date and time: the range a date value may hold.
bool CivilFromDateValue(double value, CivilDateTime& out, TimeStep step = TimeStep::kSecond);
// The date value of a date and time; false (out unchanged) when it is not valid.
bool DateValueFromCivil(const CivilDateTime& value, double* out);

// The canonical text: "YYYY-MM-DD", or "YYYY-MM-DD HH:MM:SS" when the time
// is not midnight, "YYYY-MM-DD HH:MM:SS.fff" when it has a fraction of a
// second.
constexpr std::size_t kCanonicalTextCapacity = 23;
// Writes the canonical text of a valid value into out without allocating and
// returns its length (10, 19 or 23); nothing is written and 0 is returned for
// a value that is not valid.
std::size_t WriteCanonicalText(const CivilDateTime& value, char (&out)[kCanonicalTextCapacity]);
// The same as a string; "" for a value that is not valid.
std::string CanonicalText(const CivilDateTime& value);

// The one rule for a date held as text, wherever it is read: YYYY-MM-DD,
// optionally followed by a blank or 'T' and HH:MM, HH:MM:SS or
// HH:MM:SS.fraction (kept to the millisecond: digits after the third are
// dropped), with blanks (space, tab,
// carriage return, line feed) allowed at either end. These are the text forms
// of SQLite's own date and time functions, without a time zone. False (out
// unchanged) for anything else and for a date or time that is not valid.
bool ParseCanonicalText(const char* text, std::size_t length, CivilDateTime& out);
inline bool ParseCanonicalText(const std::string& text, CivilDateTime& out) {
    return ParseCanonicalText(text.data(), text.size(), out);
}

}  // namespace com::civil
