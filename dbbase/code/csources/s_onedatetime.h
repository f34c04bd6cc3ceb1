// A calendar date with a time of day: S_OneDate extended by hour, minute and
// second and a second flag that says whether a time has been set. Like the
// date it does no calendar arithmetic and no range checks.
//
// Whenever the time is set the date part is set too. The inherited IsNull,
// GetDateNumber, IsBefore, accessors and digit texts look at the date only.
#pragma once

#include <cstdint>
#include <string>

#include "s_onedate.h"

class S_OneDateTime : public S_OneDate {
  public:
    S_OneDateTime();  // null date, time 00:00:00 and null
    S_OneDateTime(const S_OneDateTime& other);
    S_OneDateTime& operator=(const S_OneDateTime& other);
    ~S_OneDateTime() override;

    // SetDate with the first three values, then stores the time; neither flag
    // stays null. Values are stored unchanged.
    void SetDateTime(std::uint32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                     std::uint32_t minute, std::uint32_t second);
    bool IsTimeNull() const;

    // Reads the date as S_OneDate::SetFromText does. If the date is then still
    // null nothing else changes; otherwise hour, minute and second are read from
    // positions 11, 14 and 17 (2 characters each, converted as atol does) and
    // the time is set, even when the date part of this text was not valid and
    // an earlier date was kept.
    // Throws std::out_of_range for a text shorter than 8 characters (nothing
    // changed) or, once the date is set, shorter than 17 (the date may already
    // have been taken from the text; the time keeps its previous value).
    void SetFromText(std::string text);
    // The computer's local wall-clock time, with the system's daylight-saving rules.
    void SetToNow();

    // "YYYY-MM-DD hh:mm:ss", or "0000-00-00 00:00:00" while the time is null.
    std::string GetText() const;
    // The Jet SQL literal "#MM/DD/YYYY hh:mm:ss#", whatever the null flags say.
    std::string GetSqlLiteral() const;
    // The last two decimal digits, zero-filled.
    std::string GetHourText() const;
    std::string GetMinuteText() const;
    std::string GetSecondText() const;

  protected:
    std::uint32_t hour;
    std::uint32_t minute;
    std::uint32_t second;
    bool isTimeNull;
};
