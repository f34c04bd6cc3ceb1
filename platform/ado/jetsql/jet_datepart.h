// The Jet DatePart function as SQLite evaluates it: the translator rewrites
// DatePart(interval, date) into a call of kDatePartFunction, which
// RegisterJetFunctions installs on each SQLite handle.
#pragma once

#include <string>

#include "com/civil_calendar.h"

namespace ado::jetsql {

using com::civil::CivilDateTime;

constexpr const char* kDatePartFunction = "jet_datepart";

enum class DatePartInterval {
    kInvalid,
    kYear,       // "yyyy"
    kQuarter,    // "q"
    kMonth,      // "m"
    kDayOfYear,  // "y"
    kDay,        // "d"
    kWeekday,    // "w", Sunday = 1
    kWeek,       // "ww", week 1 holds 1 January, weeks start on Sunday
    kHour,       // "h"
    kMinute,     // "n"
    kSecond,     // "s"
};

// The interval named by text (in any case), or kInvalid.
DatePartInterval ParseDatePartInterval(const std::string& text);
// The lower-case name of a valid interval ("yyyy", "q", ...).
const char* DatePartIntervalName(DatePartInterval interval);
// The part of a valid date and time that the interval selects.
int ComputeDatePart(DatePartInterval interval, const CivilDateTime& value);

}  // namespace ado::jetsql
