/*
 * Checks a date that also carries a time of day: how it is set from numbers, from text and from
 * the clock, and how it renders. The date part has its own null state, separate from that of the
 * time, and several cases leave one set and the other not. Parsing handles the date first and the
 * time second, so a failure in the time can leave a new date beside the old time. Comparison and
 * the date number come from the date part alone.
 */
#include "s_onedatetime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>
#include <string>

namespace {

S_OneDateTime Make(std::uint32_t y, std::uint32_t mo, std::uint32_t d, std::uint32_t h,
                   std::uint32_t mi, std::uint32_t s) {
    S_OneDateTime value;
    value.SetDateTime(y, mo, d, h, mi, s);
    return value;
}

}  // namespace

TEST(OneDateTime, NullValueRendersZeros) {
    const S_OneDateTime value;
    EXPECT_TRUE(value.IsNull());
    EXPECT_TRUE(value.IsTimeNull());
    EXPECT_EQ(value.GetText(), "0000-00-00 00:00:00");
    EXPECT_EQ(value.GetSqlLiteral(), "#00/00/0000 00:00:00#");
}

// Time parts get no range check and render as their last two digits, so hour 125 shows as 25 and
// minute 60 stays 60. Midnight given explicitly counts as a set time, which is why IsTimeNull is
// false for the 0, 0, 0 row.
TEST(OneDateTime, SetDateTimeRendersTextAndLiteral) {
    struct Case {
        std::uint32_t y, mo, d, h, mi, s;
        const char* text;
        const char* literal;
    };
    static const Case cases[] = {
        {2021, 3, 5, 14, 7, 9, "2021-03-05 14:07:09", "#03/05/2021 14:07:09#"},
        {2021, 3, 5, 0, 0, 0, "2021-03-05 00:00:00", "#03/05/2021 00:00:00#"},
        {1999, 12, 31, 23, 59, 59, "1999-12-31 23:59:59", "#12/31/1999 23:59:59#"},
        {2021, 3, 5, 125, 60, 7, "2021-03-05 25:60:07", "#03/05/2021 25:60:07#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const S_OneDateTime value = Make(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_FALSE(value.IsNull());
        EXPECT_FALSE(value.IsTimeNull());
        EXPECT_EQ(value.GetText(), c.text);
        EXPECT_EQ(value.GetSqlLiteral(), c.literal);
        const S_OneDateTime copy(value);
        EXPECT_EQ(copy.GetText(), c.text);
    }
    // The date part's own text ignores the time.
    const S_OneDateTime value = Make(2021, 3, 5, 14, 7, 9);
    // The cast selects the date-only rendering. This works because the call follows the type of
    // the reference; if GetText became a virtual override, the time would appear here too.
    EXPECT_EQ(static_cast<const S_OneDate&>(value).GetText(), "2021-03-05");
    EXPECT_EQ(static_cast<const S_OneDate&>(value).GetSqlLiteral(), "#03/05/2021#");
}

// The two renderings differ when the time is missing: the text falls back to zeros for the date as
// well, while the SQL literal keeps the date and fills in a zero time.
TEST(OneDateTime, DateSetWithoutTimeRendersAsNull) {
    S_OneDateTime value;
    value.SetDate(2021, 3, 5);
    EXPECT_FALSE(value.IsNull());
    EXPECT_TRUE(value.IsTimeNull());
    EXPECT_EQ(value.GetText(), "0000-00-00 00:00:00");
    EXPECT_EQ(value.GetSqlLiteral(), "#03/05/2021 00:00:00#");
}

// Hour, minute and second sit at offsets 11, 14 and 17, and the characters between them are
// ignored. A text of exactly 17 characters has an empty second, which reads as 0 instead of
// failing.
TEST(OneDateTime, SetFromText) {
    struct Case {
        const char* what;
        bool startSet;  // start from 2020-01-01 10:00:00 instead of a null value
        const char* text;
        const char* expected;  // GetText afterwards
        bool dateNull;
    };
    static const Case cases[] = {
        {"dashes and colons", false, "2021-03-05 14:07:09", "2021-03-05 14:07:09", false},
        {"other separators", false, "2021/03/05T14.07.09", "2021-03-05 14:07:09", false},
        {"midnight is a time", false, "2021-03-05 00:00:00", "2021-03-05 00:00:00", false},
        {"17 characters: second 0", false, "2021-03-05 14:07:", "2021-03-05 14:07:00", false},
        {"null date stays null", false, "0000-00-00 12:00:00", "0000-00-00 00:00:00", true},
        {"bad date keeps old date, reads time", true, "0000-00-00 12:00:00", "2020-01-01 12:00:00",
         false},
        {"replaces a set value", true, "2021-03-05 14:07:09", "2021-03-05 14:07:09", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S_OneDateTime value;
        if (c.startSet) value = Make(2020, 1, 1, 10, 0, 0);
        value.SetFromText(c.text);
        EXPECT_EQ(value.GetText(), c.expected);
        EXPECT_EQ(value.IsNull(), c.dateNull);
        // One flag serves both checks, since in these rows the time ends up null exactly when the
        // date does.
        EXPECT_EQ(value.IsTimeNull(), c.dateNull);
    }
}

// The date is stored before the time is read, so the exception does not undo it. "2021-03-05
// 14:07" on a value of 2020-01-01 10:00:00 ends as the new date with 10:00:00, because hour and
// minute are not stored when the second fails.
TEST(OneDateTime, SetFromTextTooShortForTheTimeKeepsThePreviousTime) {
    struct Case {
        const char* text;
        bool startSet;
        const char* expectedDate;  // the date part's text afterwards
    };
    static const Case cases[] = {
        {"2021-03-05", false, "2021-03-05"},       // fails at the hour
        {"2021-03-05 14", false, "2021-03-05"},    // fails at the minute
        {"2021-03-05 14:07", true, "2021-03-05"},  // fails at the second
        {"2021-03", true, "2020-01-01"},           // fails in the date part: nothing changes
        {"0000-00-00 1", true, "2020-01-01"},      // old date kept, then fails at the minute
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        S_OneDateTime value;
        if (c.startSet) value = Make(2020, 1, 1, 10, 0, 0);
        EXPECT_THROW(value.SetFromText(c.text), std::out_of_range);
        EXPECT_FALSE(value.IsNull());
        EXPECT_EQ(static_cast<const S_OneDate&>(value).GetText(), c.expectedDate);
        EXPECT_EQ(value.IsTimeNull(), !c.startSet);
        // Reading the parts one by one shows a single overwritten field: an hour of 14 would turn
        // 100000 into 140000.
        EXPECT_EQ(value.GetHourText() + value.GetMinuteText() + value.GetSecondText(),
                  c.startSet ? "100000" : "000000");
    }
}

// Two times on one day share the number 20210305, so neither value is before the other.
TEST(OneDateTime, TimeDoesNotTakePartInOrdering) {
    const S_OneDateTime morning = Make(2021, 3, 5, 8, 0, 0);
    const S_OneDateTime evening = Make(2021, 3, 5, 20, 0, 0);
    EXPECT_FALSE(morning.IsBefore(evening));
    EXPECT_FALSE(evening.IsBefore(morning));
    EXPECT_EQ(morning.GetDateNumber(), 20210305u);
}

TEST(OneDateTime, SetToNowMatchesLocalWallClock) {
    // Retry if the second ticks over between the two readings.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        S_OneDateTime value;
        value.SetToNow();
        const std::time_t after = std::time(nullptr);
        // Unequal readings mean the value may hold either second, so this attempt proves nothing
        // and is dropped.
        if (before != after) continue;
        std::tm local{};
        localtime_r(&before, &local);
        char expected[32];
        std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &local);
        EXPECT_FALSE(value.IsNull());
        EXPECT_FALSE(value.IsTimeNull());
        EXPECT_EQ(value.GetText(), expected);
        // Leaving here keeps a good attempt from reaching the failure after the loop.
        return;
    }
    FAIL() << "clock kept moving between readings";
}
