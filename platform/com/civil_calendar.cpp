/*
 * Turns date values, calendar fields and canonical text into one another, with CivilDateTime as
 * the form in the middle. A double is split into fields by SplitDateValue, which
 * CivilFromDateValue wraps in range checks; text is parsed into the same fields, and fields are
 * written as text or joined into a double. Functions that report failure check the fields before
 * they write the caller's result, so a refused input leaves it unchanged. The plain day counts,
 * Weekday and DayOfYear check nothing and rely on a valid date.
 */
#include "com/civil_calendar.h"

#include <cmath>

#include "com/ascii_text.h"

namespace com::civil {
namespace {

// Consumes exactly count digits and leaves p just past them, so calls chain along the text; on
// failure p rests at the character that stopped it and value is partial.
bool ReadDigits(const char*& p, const char* end, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (p == end || *p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        ++p;
    }
    return true;
}

// Fills from the right, padding with zeros: 7 in width 2 gives 07. No terminator is written.
void WriteDigits(char* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
    // The month test must come before DaysInMonth, which indexes its table with month - 1.
    return year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool IsValidDateTime(const CivilDateTime& v) {
    return IsValidDate(v.year, v.month, v.day) && v.hour >= 0 && v.hour <= 23 && v.minute >= 0 &&
           v.minute <= 59 && v.second >= 0 && v.second <= 59 && v.millisecond >= 0 &&
           v.millisecond <= 999;
}

std::int64_t DaysFromEpoch(int year, int month, int day) {
    // The epoch lies before 1970, so its offset is negative (-25569) and subtracting it adds:
    // 1970-01-01 gives 25569.
    return DaysFromCivil(year, month, day) - kDateEpochFrom1970;
}

CivilDateTime DateFromEpochDays(std::int64_t days) {
    CivilDateTime out;
    CivilFromDays(days + kDateEpochFrom1970, out.year, out.month, out.day);
    return out;
}

int Weekday(int year, int month, int day) {
    // 1970-01-01 was a Thursday (Sunday = 0 .. Saturday = 6 gives 4).
    const std::int64_t z = DaysFromCivil(year, month, day);
    // z % 7 can be negative before 1970, hence the + 7: 1899-12-30 has z = -25569, remainder -5,
    // and (-5 + 7 + 4) % 7 = 6, a Saturday, returned as 7.
    const std::int64_t w = ((z % 7) + 7 + 4) % 7;
    return static_cast<int>(w) + 1;
}

int DayOfYear(int year, int month, int day) {
    return static_cast<int>(DaysFromCivil(year, month, day) - DaysFromCivil(year, 1, 1)) + 1;
}

CivilDateTime SplitDateValue(double value, TimeStep step) {
    constexpr long long kMillisecondsPerDay = 86400000;
    // Far outside any calendar the whole part no longer fits a day count.
    if (!std::isfinite(value) || std::fabs(value) > 1e11) value = 0;
    double wholeDays = std::trunc(value);
    long long milliseconds =
        std::llround(std::fabs(value - wholeDays) * static_cast<double>(kMillisecondsPerDay));
    // Rounding to the second can reach the full day, as 86399500 ms becomes 86400000, so the carry
    // test has to follow it.
    if (step == TimeStep::kSecond) milliseconds = (milliseconds + 500) / 1000 * 1000;
    if (milliseconds >= kMillisecondsPerDay) {
        // Rounded up to the next midnight, which is one day later in time.
        milliseconds -= kMillisecondsPerDay;
        wholeDays += 1.0;
    }
    const long long seconds = milliseconds / 1000;
    CivilDateTime v = DateFromEpochDays(static_cast<std::int64_t>(wholeDays));
    v.hour = static_cast<int>(seconds / 3600);
    v.minute = static_cast<int>(seconds / 60 % 60);
    v.second = static_cast<int>(seconds % 60);
    v.millisecond = static_cast<int>(milliseconds % 1000);
    return v;
}

bool CivilFromDateValue(double value, CivilDateTime& out, TimeStep step) {
    // The fraction of a negative value counts forward, so everything down to just above kMinDays -
    // 1 still belongs to the first day.
    static const double kMinDays = static_cast<double>(DaysFromEpoch(kMinYear, 1, 1));
    static const double kMaxDays = static_cast<double>(DaysFromEpoch(kMaxYear, 12, 31)) + 1.0;
    // The bounds keep the day count small; the check of the split value
    // settles the edges, where rounding may cross into another year.
    if (!std::isfinite(value) || value <= kMinDays - 1.0 || value >= kMaxDays) return false;
    const CivilDateTime v = SplitDateValue(value, step);
    if (!IsValidDateTime(v)) return false;
    out = v;
    return true;
}

bool DateValueFromCivil(const CivilDateTime& v, double* out) {
    if (!IsValidDateTime(v)) return false;
    const double days = static_cast<double>(DaysFromEpoch(v.year, v.month, v.day));
    // In milliseconds, so that a whole second gives the very quotient of
    // seconds by 86400 (both are the one rounding of the same fraction).
    const double time =
        (v.hour * 3600000.0 + v.minute * 60000.0 + v.second * 1000.0 + v.millisecond) / 86400000.0;
    // Before the epoch the fraction still counts forward from midnight.
    *out = days < 0 ? days - time : days + time;
    return true;
}

// The buffer takes exactly the longest form, so there is no terminator and the caller must use the
// returned length.
std::size_t WriteCanonicalText(const CivilDateTime& v, char (&out)[kCanonicalTextCapacity]) {
    if (!IsValidDateTime(v)) return 0;
    WriteDigits(out, v.year, 4);
    out[4] = '-';
    WriteDigits(out + 5, v.month, 2);
    out[7] = '-';
    WriteDigits(out + 8, v.day, 2);
    if (v.hour == 0 && v.minute == 0 && v.second == 0 && v.millisecond == 0) return 10;
    out[10] = ' ';
    WriteDigits(out + 11, v.hour, 2);
    out[13] = ':';
    WriteDigits(out + 14, v.minute, 2);
    out[16] = ':';
    WriteDigits(out + 17, v.second, 2);
    if (v.millisecond == 0) return 19;
    out[19] = '.';
    WriteDigits(out + 20, v.millisecond, 3);
    return 23;
}

std::string CanonicalText(const CivilDateTime& value) {
    char text[kCanonicalTextCapacity];
    return std::string(text, WriteCanonicalText(value, text));
}

bool ParseCanonicalText(const char* text, std::size_t length, CivilDateTime& out) {
    // The form the databases hold, "YYYY-MM-DD" alone, read without the walk
    // below: a date function may run for every row of a query.
    if (length == 10 && text[4] == '-' && text[7] == '-') {
        // As unsigned, a character below '0' wraps to a huge number, so one test against 10 covers
        // both ends.
        const auto digit = [text](int i) { return static_cast<unsigned>(text[i] - '0'); };
        if (digit(0) < 10 && digit(1) < 10 && digit(2) < 10 && digit(3) < 10 && digit(5) < 10 &&
            digit(6) < 10 && digit(8) < 10 && digit(9) < 10) {
            CivilDateTime v;
            v.year = static_cast<int>(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3));
            v.month = static_cast<int>(digit(5) * 10 + digit(6));
            v.day = static_cast<int>(digit(8) * 10 + digit(9));
            if (!IsValidDate(v.year, v.month, v.day)) return false;
            out = v;
            return true;
        }
    }
    const char* p = text;
    const char* end = text + length;
    while (p != end && ascii::IsBlank(*p)) ++p;
    while (end != p && ascii::IsBlank(end[-1])) --end;
    CivilDateTime v;
    // Each p == end test stands before the read it guards. Fields go into the local v, which
    // leaves out untouched on failure.
    if (!ReadDigits(p, end, 4, v.year) || p == end || *p++ != '-' ||
        !ReadDigits(p, end, 2, v.month) || p == end || *p++ != '-' ||
        !ReadDigits(p, end, 2, v.day)) {
        return false;
    }
    if (p != end) {
        if (*p != ' ' && *p != 'T') return false;
        ++p;
        if (!ReadDigits(p, end, 2, v.hour) || p == end || *p++ != ':' ||
            !ReadDigits(p, end, 2, v.minute)) {
            return false;
        }
        if (p != end) {
            if (*p++ != ':' || !ReadDigits(p, end, 2, v.second)) return false;
            if (p != end) {
                // At least one character must follow the point; the loop takes the digits and the
                // test after it refuses what is left.
                if (*p++ != '.' || p == end) return false;
                // Tenths, hundredths and thousandths; finer digits are dropped.
                for (int scale = 100; p != end && *p >= '0' && *p <= '9'; ++p, scale /= 10)
                    v.millisecond += (*p - '0') * scale;
                if (p != end) return false;
            }
        }
    }
    if (!IsValidDateTime(v)) return false;
    out = v;
    return true;
}

}  // namespace com::civil
