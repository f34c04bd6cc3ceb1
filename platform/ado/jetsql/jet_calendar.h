// Exact proleptic Gregorian calendar arithmetic for the Jet SQL dialect: the
// date range 100-01-01 .. 9999-12-31, day counts from 1899-12-30 (the epoch of
// Jet date values), and the canonical date text the databases store.
#pragma once

#include <cstdint>
#include <string>

namespace ado::jetsql {

constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;

struct CivilDateTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
};

// True when year/month/day name a real day within 100..9999.
bool IsValidDate(int year, int month, int day);
// True when the date is valid and the time lies within 00:00:00 .. 23:59:59.
bool IsValidDateTime(const CivilDateTime& value);

// Days from 1899-12-30 to the given (valid) date; negative before it.
std::int64_t DaysFromEpoch(int year, int month, int day);
// The date a day count (relative to 1899-12-30) falls on; the time stays 0.
CivilDateTime DateFromEpochDays(std::int64_t days);

// Day of the week of a valid date, Sunday = 1 .. Saturday = 7.
int Weekday(int year, int month, int day);
// Day of the year of a valid date, 1 January = 1.
int DayOfYear(int year, int month, int day);

// 'YYYY-MM-DD', or 'YYYY-MM-DD HH:MM:SS' when the time is not midnight
// (without the quotes). The value must be valid.
std::string CanonicalText(const CivilDateTime& value);

// Parses the stored form: YYYY-MM-DD, optionally followed by a blank or 'T' and
// HH:MM, HH:MM:SS or HH:MM:SS.fraction (the fraction is dropped). Leading and
// trailing blanks are allowed. Returns false for anything else or an invalid date.
bool ParseCanonicalText(const char* text, std::size_t length, CivilDateTime& out);

// Converts a Jet date value (days since 1899-12-30, time of day as the fraction,
// whose magnitude counts forward from midnight also for negative values),
// rounded to the second. Returns false for non-finite values and values
// outside 100..9999.
bool DateFromJetValue(double value, CivilDateTime& out);

}  // namespace ado::jetsql
