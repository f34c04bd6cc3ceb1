// The SQL functions that translated texts call, and DatePart's arithmetic.
#include <sqlite3.h>

#include <string_view>

#include "ado/jetsql/jet_datepart.h"
#include "ado/jetsql/jet_sql.h"
#include "com/ascii_text.h"

namespace ado::jetsql {

namespace {

using com::civil::CivilFromDateValue;
using com::civil::DayOfYear;
using com::civil::ParseCanonicalText;
using com::civil::Weekday;

struct IntervalName {
    DatePartInterval interval;
    std::string_view name;
};

// The names are string literals, so each view's data() ends in a NUL and lives as long as the
// program; DatePartIntervalName relies on both.
constexpr IntervalName kIntervals[] = {
    {DatePartInterval::kYear, "yyyy"}, {DatePartInterval::kQuarter, "q"},
    {DatePartInterval::kMonth, "m"},   {DatePartInterval::kDayOfYear, "y"},
    {DatePartInterval::kDay, "d"},     {DatePartInterval::kWeekday, "w"},
    {DatePartInterval::kWeek, "ww"},   {DatePartInterval::kHour, "h"},
    {DatePartInterval::kMinute, "n"},  {DatePartInterval::kSecond, "s"},
};

// The interval named by text, ASCII case ignored, without making a string:
// DatePart runs for every row a query returns.
DatePartInterval IntervalNamed(std::string_view text) {
    for (const IntervalName& entry : kIntervals) {
        if (com::ascii::EqualsIgnoreCase(text, entry.name)) return entry.interval;
    }
    return DatePartInterval::kInvalid;
}

// jet_datepart(interval, date): NULL when either is NULL; the date is canonical
// text or a Jet day count. Anything else is an error of the statement.
void DatePartFunction(sqlite3_context* context, int /*argc: always 2*/, sqlite3_value** argv) {
    // Read before any value is converted, since a conversion by SQLite can change the type it
    // reports.
    const int dateType = sqlite3_value_type(argv[1]);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || dateType == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before sqlite3_value_bytes, so that the length belongs to the converted
    // UTF-8 text. The pointer is null when SQLite runs out of memory, which ends up as an invalid
    // interval.
    const unsigned char* intervalText = sqlite3_value_text(argv[0]);
    const DatePartInterval interval =
        intervalText ? IntervalNamed(
                           std::string_view(reinterpret_cast<const char*>(intervalText),
                                            static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))))
                     : DatePartInterval::kInvalid;
    // The translator checks only an interval written as a lone literal; one that comes from a
    // column or an expression is first checked here, for each row.
    if (interval == DatePartInterval::kInvalid) {
        sqlite3_result_error(context, "Invalid procedure call or argument (DatePart interval)", -1);
        return;
    }
    CivilDateTime value;
    bool ok = false;
    switch (dateType) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            // Integers and floats share this path: a whole number is simply a day count with no
            // time of day.
            ok = CivilFromDateValue(sqlite3_value_double(argv[1]), value);
            break;
        case SQLITE_TEXT: {
            const unsigned char* text = sqlite3_value_text(argv[1]);
            // The null test also fixes the order, so sqlite3_value_bytes runs after the conversion
            // to text.
            ok = text &&
                 ParseCanonicalText(reinterpret_cast<const char*>(text),
                                    static_cast<std::size_t>(sqlite3_value_bytes(argv[1])), value);
            break;
        }
        // Only a BLOB gets here, as NULL has already returned; ok stays false and the statement
        // fails.
        default:
            break;
    }
    if (!ok) {
        sqlite3_result_error(context, "Data type mismatch in criteria expression.", -1);
        return;
    }
    sqlite3_result_int(context, ComputeDatePart(interval, value));
}

}  // namespace

DatePartInterval ParseDatePartInterval(const std::string& text) { return IntervalNamed(text); }

const char* DatePartIntervalName(DatePartInterval interval) {
    for (const IntervalName& entry : kIntervals) {
        if (entry.interval == interval) return entry.name.data();
    }
    return "";
}

int ComputeDatePart(DatePartInterval interval, const CivilDateTime& v) {
    switch (interval) {
        case DatePartInterval::kYear:
            return v.year;
        case DatePartInterval::kQuarter:
            // Integer division groups the months by three: May gives 4 / 3 + 1 = 2 and December 11
            // / 3 + 1 = 4.
            return (v.month - 1) / 3 + 1;
        case DatePartInterval::kMonth:
            return v.month;
        case DatePartInterval::kDayOfYear:
            return DayOfYear(v.year, v.month, v.day);
        case DatePartInterval::kDay:
            return v.day;
        case DatePartInterval::kWeekday:
            return Weekday(v.year, v.month, v.day);
        case DatePartInterval::kWeek: {
            // Days before the first Sunday-started week fill out week 1.
            const int jan1Offset = Weekday(v.year, 1, 1) - 1;
            // The offset counts the weekdays before 1 January in its own week. 2024 began on a
            // Monday, so the offset is 1: Saturday 6 January gives (5 + 1) / 7 + 1 = 1 and Sunday
            // 7 January gives (6 + 1) / 7 + 1 = 2. A leap year that starts on a Saturday, such as
            // 2000, reaches week 54.
            return (DayOfYear(v.year, v.month, v.day) - 1 + jan1Offset) / 7 + 1;
        }
        case DatePartInterval::kHour:
            return v.hour;
        case DatePartInterval::kMinute:
            return v.minute;
        case DatePartInterval::kSecond:
            return v.second;
        // Listed instead of a default, so that compilers can warn when a new interval has no case.
        // DatePartFunction turns kInvalid away before calling, so the 0 below never becomes an SQL
        // result.
        case DatePartInterval::kInvalid:
            break;
    }
    return 0;
}

int RegisterJetFunctions(sqlite3* db) {
    // Returns SQLite's result code, SQLITE_OK on success. Functions belong to one connection, so
    // this must run on a handle before a translated text using DatePart is prepared there.
    // SQLITE_DETERMINISTIC holds because the result depends on the two arguments alone;
    // SQLITE_INNOCUOUS lets views and triggers call it even when the schema is not trusted.
    return sqlite3_create_function_v2(db, kDatePartFunction, 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, DatePartFunction, nullptr, nullptr, nullptr);
}

}  // namespace ado::jetsql
