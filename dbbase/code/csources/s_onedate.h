// A calendar date: year, month and day as plain unsigned numbers and a flag
// that says whether a date has been set. No calendar arithmetic and no range
// checks: month 13 or day 40 are stored as given.
#pragma once

#include <cstdint>
#include <string>

class S_OneDate {
  public:
    S_OneDate();  // null: day, month and year 0
    S_OneDate(const S_OneDate& other);
    S_OneDate& operator=(const S_OneDate& other);
    virtual ~S_OneDate();

    // Stores the three values unchanged; the date is no longer null.
    void SetDate(std::uint32_t year, std::uint32_t month, std::uint32_t day);
    bool IsNull() const;
    // Reads year, month and day from positions 0 (4 characters), 5 and 8 (2 each),
    // each converted as atol does; sets the date only when all three are non-zero,
    // otherwise changes nothing. REQUIRES: at least 8 characters, else
    // std::out_of_range is thrown and the date is unchanged.
    void SetFromText(std::string text);
    // "YYYY-MM-DD", or "0000-00-00" when null.
    std::string GetText() const;
    // year * 10000 + month * 100 + day in unsigned 32-bit arithmetic (0 when null).
    std::uint32_t GetDateNumber() const;
    // This date's number is smaller than the other's.
    bool IsBefore(const S_OneDate& other) const;
    // The Jet SQL literal "#MM/DD/YYYY#" ("#00/00/0000#" when null).
    std::string GetSqlLiteral() const;

    std::uint32_t GetYear() const;  // 0 when null
    std::uint32_t GetMonth() const;
    std::uint32_t GetDay() const;
    // The last 4 (year) or 2 (month, day) decimal digits, zero-filled.
    std::string GetYearText() const;
    std::string GetMonthText() const;
    std::string GetDayText() const;

  protected:
    std::uint32_t day;
    std::uint32_t month;
    std::uint32_t year;
    bool isNull;
};
