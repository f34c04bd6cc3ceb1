// VT_DATE values as dates and times and as canonical text, through the one
// calendar of com/civil_calendar.h.
#include <string>

#include "com/civil_calendar.h"
#include "com/variant.h"

namespace com {

// The millisecond field keeps its default of 0. An invalid field gives false and leaves out as it
// was.
bool DateFromParts(int year, int month, int day, int hour, int minute, int second, DATE* out) {
    civil::CivilDateTime value;
    value.year = year;
    value.month = month;
    value.day = day;
    value.hour = hour;
    value.minute = minute;
    value.second = second;
    return civil::DateValueFromCivil(value, out);
}

void DateToParts(DATE value, int* year, int* month, int* day, int* hour, int* minute, int* second) {
    // No range test here: a value outside the calendar still gives parts, rounded to whole
    // seconds.
    const civil::CivilDateTime v = civil::SplitDateValue(value);
    *year = v.year;
    *month = v.month;
    *day = v.day;
    *hour = v.hour;
    *minute = v.minute;
    *second = v.second;
}

// Judges the value as rounded to whole seconds, so 23:59:59.5 on 9999-12-31 already falls outside.
bool IsDateWithinCalendar(DATE value) {
    civil::CivilDateTime ignored;
    return civil::CivilFromDateValue(value, ignored);
}

std::string DateToCanonicalText(DATE value) {
    civil::CivilDateTime v;
    if (!civil::CivilFromDateValue(value, v, civil::TimeStep::kMillisecond)) return {};
    return civil::CanonicalText(v);
}

bool DateFromCanonicalText(const std::string& text, DATE* out) {
    civil::CivilDateTime v;
    // v is filled by the parser before the && lets the conversion read it.
    return civil::ParseCanonicalText(text, v) && civil::DateValueFromCivil(v, out);
}

}  // namespace com
