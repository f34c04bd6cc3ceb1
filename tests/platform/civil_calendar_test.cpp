// The one calendar: date values over the whole range and back, and the one
// rule for a date held as text, which every reader of such a text follows.
#include "com/civil_calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "ado/ado.h"
#include "ado/connection_text.h"
#include "com/com_error.h"
#include "com/variant.h"
#include "sqlite_fixture.h"

namespace {

using com::civil::CivilDateTime;

std::string SqlText(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

// Expected values after SQLite's list of time-value forms (lang_datefunc,
// formats 1 to 7) and the Gregorian calendar, checked by hand.
struct TextCase {
    const char* text;
    const char* canonical;  // null: not a date
};
const TextCase kTextCases[] = {
    {"2024-01-15", "2024-01-15"},
    {"2024-01-15 10:30:00", "2024-01-15 10:30:00"},
    {"2024-01-15T10:30:00", "2024-01-15 10:30:00"},
    {"2024-01-15 10:30", "2024-01-15 10:30:00"},
    {"2024-01-15T10:30", "2024-01-15 10:30:00"},
    {"2024-01-15 10:30:05.999", "2024-01-15 10:30:05.999"},
    {"2024-01-15 10:30:05.5", "2024-01-15 10:30:05.500"},
    {"2024-01-15T10:30:05.12", "2024-01-15 10:30:05.120"},
    {"2024-01-15 10:30:05.1234567", "2024-01-15 10:30:05.123"},  // digits after the third dropped
    {"2024-01-15 10:30:05.000", "2024-01-15 10:30:05"},
    {"2024-01-15 00:00:00.250", "2024-01-15 00:00:00.250"},
    {"0100-01-01 00:00:00.001", "0100-01-01 00:00:00.001"},
    {"2024-01-15 00:00:00", "2024-01-15"},
    {" 2024-01-15 ", "2024-01-15"},
    {"\t2024-01-15 10:30:00\r\n", "2024-01-15 10:30:00"},
    {"2000-02-29", "2000-02-29"},
    {"0100-01-01", "0100-01-01"},
    {"9999-12-31 23:59:59", "9999-12-31 23:59:59"},
    {"1900-02-29", nullptr},  // 1900 is not a leap year
    {"2024-04-31", nullptr},
    {"2024-13-01", nullptr},
    {"0099-12-31", nullptr},
    {"2024-1-15", nullptr},
    {"2024/01/15", nullptr},
    {"2024-01-15 24:00:00", nullptr},
    {"2024-01-15 10:60", nullptr},
    {"2024-01-15 10", nullptr},
    {"2024-01-15 10:30:00.", nullptr},
    {"2024-01-15 10:30:00.5x", nullptr},
    {"2024-01-15 10:30.5", nullptr},
    {"2024-01-15 10:30:00Z", nullptr},
    {"2024-01-15  10:30:00", nullptr},
    {"2024-01-15x", nullptr},
    // Ten characters with the dashes of a bare date, one of them no digit.
    {"2024-0a-15", nullptr},
    {"2O24-01-15", nullptr},
    {"2024-01-1 ", nullptr},
    {" 024-01-15", nullptr},
    {"2024-00-10", nullptr},
    {"2024-01-00", nullptr},
    {"0000-01-01", nullptr},
    {"2023-02-29", nullptr},
    {"#1/15/2024#", nullptr},
    {"", nullptr},
    {"   ", nullptr},
};

TEST(CivilCalendar, OneRuleForATextDateEverywhereItIsRead) {
    // The same texts stored in a DATE column of a SQLite database.
    ovextest::TempDir dir;
    const std::string path = dir.File("dates.sqlite");
    std::string sql = "CREATE TABLE T (N INTEGER, D DATE);";
    for (std::size_t i = 0; i < std::size(kTextCases); ++i) {
        sql += "INSERT INTO T VALUES (" + std::to_string(i) + ", " + SqlText(kTextCases[i].text) +
               ");";
    }
    ovextest::WriteSqliteFile(path, sql);
    ado::Connection connection;
    connection.PutMode(ado::adModeRead);
    connection.Open("Provider=SQLite;" + ado::ConnectionText::FormatPair("Data Source", path), "",
                    "", 0);

    for (std::size_t i = 0; i < std::size(kTextCases); ++i) {
        const TextCase& c = kTextCases[i];
        const bool isDate = c.canonical != nullptr;
        const std::string where = " FROM T WHERE N = " + std::to_string(i);

        CivilDateTime parsed;
        EXPECT_EQ(com::civil::ParseCanonicalText(c.text, parsed), isDate) << "'" << c.text << "'";
        if (isDate) {
            EXPECT_EQ(com::civil::CanonicalText(parsed), c.canonical) << c.text;
        }

        com::_variant_t changed;
        EXPECT_EQ(com::_variant_t(c.text).ChangeTypeTo(com::VT_DATE, changed) == com::S_OK, isDate)
            << "'" << c.text << "'";
        if (isDate) {
            EXPECT_EQ(com::DateToCanonicalText(changed.date()), c.canonical) << c.text;
        }

        // A recordset gives a date, or the text as stored when it is none.
        const com::_variant_t read =
            connection.Execute("SELECT D" + where, nullptr, ado::adCmdText)
                ->GetFields()
                ->GetItem("D")
                ->GetValue();
        EXPECT_EQ(read.vartype(), isDate ? com::VT_DATE : com::VT_BSTR) << "'" << c.text << "'";
        EXPECT_EQ(read.ToString(), isDate ? c.canonical : c.text) << "'" << c.text << "'";

        // The Jet dialect's DatePart takes it as a date, or fails the query.
        try {
            const com::_variant_t year =
                connection
                    .Execute("SELECT DatePart(\"yyyy\", D) AS Y" + where, nullptr, ado::adCmdText)
                    ->GetFields()
                    ->GetItem("Y")
                    ->GetValue();
            EXPECT_TRUE(isDate) << "'" << c.text << "'";
            if (isDate) {
                EXPECT_EQ(year.ToString(), std::to_string(std::stoi(std::string(c.canonical, 4))))
                    << c.text;
            }
        } catch (const com::_com_error&) {
            EXPECT_FALSE(isDate) << "'" << c.text << "'";
        }
    }
}

TEST(CivilCalendar, DateValuesOverTheWholeRange) {
    struct Case {
        double value;
        const char* text;  // null: outside the calendar
    };
    const Case cases[] = {
        {0.0, "1899-12-30"},
        {2.5, "1900-01-01 12:00:00"},
        {-1.25, "1899-12-29 06:00:00"},  // the fraction counts forward also before the epoch
        {-0.5, "1899-12-30 12:00:00"},
        {35000.999999999, "1995-10-29"},  // 1995-10-28 rounds up to the next midnight
        {2958101.0, "9999-01-01"},
        {2958465.999988426, "9999-12-31 23:59:59"},
        {-463126.0, "0632-01-01"},
        {-657434.0, "0100-01-01"},
        {-657434.5, "0100-01-01 12:00:00"},
        {-657435.0, nullptr},
        {2958465.99999999, nullptr},  // rounds to 10000-01-01
        {2958466.0, nullptr},
        {1e300, nullptr},
        {std::nan(""), nullptr},
        {INFINITY, nullptr},
    };
    for (const Case& c : cases) {
        CivilDateTime civil;
        const bool ok = com::civil::CivilFromDateValue(c.value, civil);
        EXPECT_EQ(ok, c.text != nullptr) << c.value;
        EXPECT_EQ(com::IsDateWithinCalendar(c.value), c.text != nullptr) << c.value;
        com::_variant_t text;
        EXPECT_EQ(com::_variant_t::FromDate(c.value).ChangeTypeTo(com::VT_BSTR, text) == com::S_OK,
                  c.text != nullptr)
            << c.value;
        if (!ok || c.text == nullptr) continue;
        EXPECT_EQ(com::civil::CanonicalText(civil), c.text) << c.value;
        char written[com::civil::kCanonicalTextCapacity];
        EXPECT_EQ(std::string(written, com::civil::WriteCanonicalText(civil, written)), c.text);
        // The text reads back as the same instant, to the second.
        double back = 0;
        ASSERT_TRUE(com::civil::DateValueFromCivil(civil, &back)) << c.text;
        CivilDateTime again;
        ASSERT_TRUE(com::civil::CivilFromDateValue(back, again)) << c.text;
        EXPECT_EQ(com::civil::CanonicalText(again), c.text);
    }
    char unused[com::civil::kCanonicalTextCapacity];
    EXPECT_EQ(com::civil::WriteCanonicalText(CivilDateTime{2024, 2, 30}, unused), 0u);
}

TEST(CivilCalendar, DateValuesKeepTheirMillisecondsThroughTheirText) {
    using com::civil::TimeStep;
    struct Case {
        double value;
        const char* text;  // to the millisecond; null: outside the calendar
    };
    const Case cases[] = {
        {45000.5 + 0.123 / 86400.0, "2023-03-15 12:00:00.123"},
        {-1.25 - 0.5 / 86400.0, "1899-12-29 06:00:00.500"},  // counted forward from midnight
        {-657434.0 - 0.001 / 86400.0, "0100-01-01 00:00:00.001"},
        {2958465.0 + 86399.999 / 86400.0, "9999-12-31 23:59:59.999"},
        {2958465.99999999, "9999-12-31 23:59:59.999"},  // 0.86 ms before the end
        {2958465.9999999999, nullptr},                  // rounds to 10000-01-01
    };
    for (const Case& c : cases) {
        CivilDateTime civil;
        const bool ok = com::civil::CivilFromDateValue(c.value, civil, TimeStep::kMillisecond);
        EXPECT_EQ(ok, c.text != nullptr) << c.value;
        if (ok && c.text) {
            EXPECT_EQ(com::civil::CanonicalText(civil), c.text) << c.value;
        }
    }
    // Every millisecond of a second, at either end of the calendar and between,
    // reads back from its text as the same millisecond.
    for (const char* second : {"0100-01-01 00:00:01", "1899-12-29 13:14:15", "2000-08-06 01:33:54",
                               "9999-12-31 23:59:59"}) {
        for (int ms = 0; ms < 1000; ++ms) {
            char fraction[8];
            std::snprintf(fraction, sizeof fraction, ".%03d", ms);
            const std::string text = std::string(second) + (ms ? fraction : "");
            CivilDateTime parsed, again;
            double value = 0;
            ASSERT_TRUE(com::civil::ParseCanonicalText(text, parsed)) << text;
            ASSERT_TRUE(com::civil::DateValueFromCivil(parsed, &value)) << text;
            ASSERT_TRUE(com::civil::CivilFromDateValue(value, again, TimeStep::kMillisecond))
                << text;
            EXPECT_EQ(com::civil::CanonicalText(again), text);
        }
    }
}

}  // namespace
