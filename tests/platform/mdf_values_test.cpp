// Stored SQL Server values to what the mirror takes: dates and times as the
// canonical text with their fraction, decimals as exact text, texts as UTF-8.
// The stored bytes are written out by hand from the format's definitions
// (days from 1900-01-01 or 0001-01-01, ticks of 1/300 s, units of 10^-scale
// s, sign byte and little-endian magnitude); the expected texts are the
// calendar's, counted independently.
#include "ado/sqlserver/reader/mdf_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ado::sqlserver::reader::ColumnType;
using ado::sqlserver::reader::EncodeValue;
namespace mdf = ado::sqlserver::reader;

std::vector<std::uint8_t> Hex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

struct Case {
    const char* name;
    ColumnType type;
    const char* stored;    // hex
    const char* expected;  // the text, or nullptr when the bytes make no value
};

const Case kCases[] = {
    {"datetime, midnight", {mdf::kDateTime, 8, 23, 3}, "00000000b0890000", "1996-07-04"},
    {"datetime, one tick is 3 ms",
     {mdf::kDateTime, 8, 23, 3},
     "b58ade00b0890000",
     "1996-07-04 13:30:15.003"},
    {"datetime, 299 ticks are 997 ms",
     {mdf::kDateTime, 8, 23, 3},
     "2b010000b0890000",
     "1996-07-04 00:00:00.997"},
    {"datetime, before 1900", {mdf::kDateTime, 8, 23, 3}, "00000000462effff", "1753-01-01"},
    {"datetime, a time past midnight", {mdf::kDateTime, 8, 23, 3}, "00bd8b01b0890000", nullptr},
    {"smalldatetime, its last minute",
     {mdf::kSmallDateTime, 4, 16, 0},
     "9f05ffff",
     "2079-06-06 23:59:00"},
    {"date, the first day", {mdf::kDate, 3, 10, 0}, "000000", "0001-01-01"},
    {"date, the last day", {mdf::kDate, 3, 10, 0}, "dab937", "9999-12-31"},
    {"date, wrong size", {mdf::kDate, 3, 10, 0}, "dab93700", nullptr},
    {"time(7), every digit", {mdf::kTime, 5, 16, 7}, "8701e2ae56", "1899-12-30 10:20:30.1234567"},
    {"datetime2(3), half a second",
     {mdf::kDateTime2, 7, 23, 3},
     "f401000053460b",
     "2024-01-15 00:00:00.500"},
    {"datetimeoffset(0), local time over midnight",
     {mdf::kDateTimeOffset, 8, 26, 0},
     "683c0153460b7800",
     "2024-01-16 00:30:00 +02:00"},
    {"decimal(5,2), negative", {mdf::kDecimal, 5, 5, 2}, "0039300000", "-123.45"},
    {"decimal(5,4), below one", {mdf::kNumeric, 5, 5, 4}, "0139300000", "1.2345"},
    {"decimal(38,0), the largest",
     {mdf::kDecimal, 17, 38, 0},
     "01ffffffff3f228a097ac4865aa84c3b4b",
     "99999999999999999999999999999999999999"},
    {"nvarchar, a pair of surrogates",
     {mdf::kNVarChar, 20, 0, 0},
     "4d003dd8a9de",
     "M\xF0\x9F\x9A\xA9"},
    {"varchar, Windows-1252",
     {mdf::kVarChar, 20, 0, 0},
     "4dfc6e6368656e80",
     "M\xC3\xBCnchen\xE2\x82\xAC"},
};

TEST(MdfValues, StoredValuesBecomeTheMirrorsText) {
    for (const Case& tc : kCases) {
        SCOPED_TRACE(tc.name);
        const std::vector<std::uint8_t> stored = Hex(tc.stored);
        std::string out;
        const bool ok = EncodeValue(tc.type, stored.data(), stored.size(), 0, &out);
        if (!tc.expected) {
            EXPECT_FALSE(ok) << out;
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(out, tc.expected);
    }
}

TEST(MdfValues, NumbersKeepTheirWidthAndBitsTheirPosition) {
    std::string out;
    const std::vector<std::uint8_t> smallMoney = Hex("68c5ffff");  // -15000: -1.5
    ASSERT_TRUE(EncodeValue({mdf::kSmallMoney, 4, 10, 4}, smallMoney.data(), 4, 0, &out));
    EXPECT_EQ(out, std::string("\x68\xc5\xff\xff\xff\xff\xff\xff", 8));
    const std::uint8_t flags = 0x08;
    ASSERT_TRUE(EncodeValue({mdf::kBit, 1, 1, 0}, &flags, 1, 3, &out));
    EXPECT_EQ(out, std::string(1, '\1'));
    ASSERT_TRUE(EncodeValue({mdf::kBit, 1, 1, 0}, &flags, 1, 2, &out));
    EXPECT_EQ(out, std::string(1, '\0'));
    EXPECT_FALSE(EncodeValue({mdf::kInt, 4, 10, 0}, &flags, 1, 0, &out));
    EXPECT_FALSE(EncodeValue({98, 16, 0, 0}, &flags, 1, 0, &out));  // sql_variant
}

// 872468488 and 53256 are the collation ids SQL Server gives
// SQL_Latin1_General_CP1_CI_AS and Latin1_General_CI_AS; the others change
// one part of them.
TEST(MdfValues, CollationIdsSayCaseAndCodePage) {
    struct Case {
        std::uint32_t id;
        bool ignoresCase, windows1252;
    };
    const Case cases[] = {
        {872468488u, true, true},    // 0x3400D008
        {53256u, true, true},        // 0x0000D008
        {0x0000C008u, false, true},  // case counts
        {0x0000D019u, true, false},  // another family of collations
        {0x2800D008u, true, false},  // a SQL sort order of another code page
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mdf::CollationIgnoresCase(c.id), c.ignoresCase) << std::hex << c.id;
        EXPECT_EQ(mdf::CollationIsWindows1252(c.id), c.windows1252) << std::hex << c.id;
    }
}

}  // namespace
