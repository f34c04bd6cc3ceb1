/*
 * Checks a date made of year, month and day through its year-first text, its month-first SQL
 * literal and the number year * 10000 + month * 100 + day. The tests fill a date by the numeric
 * setter or by the text parser and read it back through the getters. Ordering rests on the same
 * number, so a mistake in it also shows up in the comparison test. The parser is tried on null and
 * on set dates, because text it does not accept must leave the earlier value in place.
 */
#include "s_onedate.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

S_OneDate Make(std::uint32_t y, std::uint32_t m, std::uint32_t d) {
    S_OneDate date;
    date.SetDate(y, m, d);
    return date;
}

}  // namespace

TEST(OneDate, NullDateReadsAsZeros) {
    const S_OneDate date;
    EXPECT_TRUE(date.IsNull());
    EXPECT_EQ(date.GetText(), "0000-00-00");
    EXPECT_EQ(date.GetSqlLiteral(), "#00/00/0000#");
    EXPECT_EQ(date.GetDateNumber(), 0u);
    EXPECT_EQ(date.GetYear(), 0u);
    EXPECT_EQ(date.GetMonth(), 0u);
    EXPECT_EQ(date.GetDay(), 0u);
    EXPECT_EQ(date.GetYearText(), "0000");
    EXPECT_EQ(date.GetMonthText(), "00");
    EXPECT_EQ(date.GetDayText(), "00");

    const S_OneDate copy(date);
    EXPECT_TRUE(copy.IsNull());
}

// The parts are stored as given, but the text keeps only the last four digits of the year and the
// last two of month and day. The number uses the full values: 12345, 3, 123 renders as 2345-03-23
// and gives 123450000 + 300 + 123 = 123450423.
TEST(OneDate, SetDateRendersAndNumbersWithoutRangeChecks) {
    struct Case {
        std::uint32_t y, m, d;
        const char* text;
        const char* literal;
        std::uint32_t number;
    };
    static const Case cases[] = {
        {2021, 3, 5, "2021-03-05", "#03/05/2021#", 20210305u},
        {2021, 13, 40, "2021-13-40", "#13/40/2021#", 20211340u},
        {7, 1, 1, "0007-01-01", "#01/01/0007#", 70101u},
        {12345, 3, 123, "2345-03-23", "#03/23/2345#", 123450423u},
        {1999, 12, 31, "1999-12-31", "#12/31/1999#", 19991231u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "," + std::to_string(c.m) + "," + std::to_string(c.d));
        const S_OneDate date = Make(c.y, c.m, c.d);
        EXPECT_FALSE(date.IsNull());
        EXPECT_EQ(date.GetText(), c.text);
        EXPECT_EQ(date.GetSqlLiteral(), c.literal);
        EXPECT_EQ(date.GetDateNumber(), c.number);
        EXPECT_EQ(date.GetYear(), c.y);
        EXPECT_EQ(date.GetMonth(), c.m);
        EXPECT_EQ(date.GetDay(), c.d);

        S_OneDate copy(date);
        EXPECT_EQ(copy.GetText(), date.GetText());
        EXPECT_EQ(copy.GetDateNumber(), date.GetDateNumber());
        S_OneDate assigned;
        assigned = date;
        EXPECT_FALSE(assigned.IsNull());
        EXPECT_EQ(assigned.GetText(), date.GetText());
    }
}

TEST(OneDate, DateNumberWrapsForAbsurdYears) {
    // 500000 * 10000 = 5e9, reduced modulo 2^32.
    EXPECT_EQ(Make(500000, 1, 1).GetDateNumber(),
              static_cast<std::uint32_t>(5000000000ull + 101ull));
}

// Year, month and day are taken from offsets 0, 5 and 8, so the separators and whatever follows
// the day do not matter. A part that reads as zero, be it zeros, letters or nothing, makes the
// call a silent no-op.
TEST(OneDate, SetFromTextParsesFixedPositions) {
    struct Case {
        const char* text;
        bool setsDate;  // when false the date keeps its previous value
    };
    static const Case cases[] = {
        {"2021-03-05", true},          {"2021/03/05", true},
        {"2021-03-05 12:30:00", true}, {"2021.03.05xxxx", true},
        {"0000-00-00", false},         {"2021-00-05", false},
        {"2021-03-xx", false},         {"abcd-03-05", false},
        {"2021-03-", false},  // exactly 8 characters: empty day, no change, no error
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        S_OneDate fromNull;
        fromNull.SetFromText(c.text);
        EXPECT_EQ(fromNull.IsNull(), !c.setsDate);
        if (c.setsDate) {
            EXPECT_EQ(fromNull.GetDateNumber(), 20210305u);
        }

        // Starting from a set date tells "left alone" apart from "reset to null", which the null
        // start above cannot do.
        S_OneDate fromSet = Make(1999, 12, 31);
        fromSet.SetFromText(c.text);
        EXPECT_FALSE(fromSet.IsNull());
        EXPECT_EQ(fromSet.GetDateNumber(), c.setsDate ? 20210305u : 19991231u);
    }
}

TEST(OneDate, SetFromTextOfShortTextThrowsAndLeavesDateUnchanged) {
    // Shorter than 5 fails at the month, 5 to 7 at the day.
    static const char* const texts[] = {"", "2021", "2021-", "2021-03", "2021-3-"};
    for (const char* text : texts) {
        SCOPED_TRACE(std::string("'") + text + "'");
        S_OneDate date = Make(1999, 12, 31);
        EXPECT_THROW(date.SetFromText(text), std::out_of_range);
        // With "2021-03" the year and month are readable before the day fails, so this holds only
        // if nothing is stored until all three parts have been read.
        EXPECT_EQ(date.GetDateNumber(), 19991231u);
        S_OneDate null;
        EXPECT_THROW(null.SetFromText(text), std::out_of_range);
        EXPECT_TRUE(null.IsNull());
    }
}

// A null date has the number 0, which puts it before the set dates here. The comparison is strict,
// so equal dates and two nulls give false both ways round.
TEST(OneDate, IsBeforeComparesDateNumbers) {
    struct Case {
        S_OneDate a, b;
        bool before;
        const char* what;
    };
    const S_OneDate null;
    const Case cases[] = {
        {Make(2021, 3, 5), Make(2021, 3, 6), true, "day later"},
        {Make(2021, 3, 5), Make(2022, 1, 1), true, "year later"},
        {Make(2021, 3, 6), Make(2021, 3, 5), false, "day earlier"},
        {Make(2021, 3, 5), Make(2021, 3, 5), false, "same date"},
        {null, Make(2021, 3, 5), true, "null before set"},
        {Make(2021, 3, 5), null, false, "set not before null"},
        {null, null, false, "null vs null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a.IsBefore(c.b), c.before);
    }
}
