// Decoding of stored Jet values: texts in both formats, dates over the whole
// range, replication IDs and numerics, on hand-made bytes.
#include "ado/jet/jet_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using ado::jet::TextEncoding;

// Takes ints so that values above 0x7F need no cast in the list. Appending one by one keeps zero
// bytes, which a string literal without a length would end at.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

TEST(JetValues, TextsDecodeToUtf8) {
    const TextEncoding jet4{true, 1252};
    const TextEncoding jet3{false, 1252};
    struct Case {
        const char* what;
        std::string stored;
        TextEncoding encoding;
        std::string utf8;
    };
    // FF FE marks compressed text with one byte per character, and a zero byte switches to UTF-16
    // and back: a, 00, AC 20, 00, b reads as a, the euro sign, b. The pair D83D DE00 joins to
    // U+1F600, while a lone half becomes U+FFFD and the next character survives. Some expected
    // strings are split because a hex escape would swallow the letter after it.
    const Case cases[] = {
        {"UTF-16", Bytes({'U', 0, 0xE4, 0, 0xAC, 0x20}), jet4, "U\xC3\xA4\xE2\x82\xAC"},
        {"surrogate pair", Bytes({0x3D, 0xD8, 0x00, 0xDE}), jet4, "\xF0\x9F\x98\x80"},
        {"lone surrogate", Bytes({0x3D, 0xD8, 'a', 0}), jet4,
         "\xEF\xBF\xBD"
         "a"},
        {"odd trailing byte", Bytes({'a', 0, 'b'}), jet4, "a"},
        {"compressed", Bytes({0xFF, 0xFE, 'U', 'm', 's', 0xE4, 't', 'z', 'e'}), jet4,
         "Ums\xC3\xA4tze"},
        {"compressed, then UTF-16 run, then compressed",
         Bytes({0xFF, 0xFE, 'a', 0x00, 0xAC, 0x20, 0x00, 'b'}), jet4,
         "a\xE2\x82\xAC"
         "b"},
        {"FF FE alone", Bytes({0xFF, 0xFE}), jet4, ""},
        {"code page 1252", Bytes({'B', 'o', 'l', 0xED, 'v', 'a', 'r', 0x80}), jet3,
         "Bol\xC3\xADvar\xE2\x82\xAC"},
        {"1252's undefined bytes", Bytes({0x81, 0x9D}), jet3, "\xC2\x81\xC2\x9D"},
        {"another code page", Bytes({0xC4, 0xE0}), TextEncoding{false, 1251}, "\xD0\x94\xD0\xB0"},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(ado::jet::DecodeText(tc.stored, tc.encoding), tc.utf8) << tc.what;
}

TEST(JetValues, ReplicationIdsAndNumerics) {
    // The first three groups are stored low byte first, so 78 56 34 12 reads 12345678; the last
    // eight bytes keep their order.
    std::string guid =
        Bytes({0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(ado::jet::GuidText(guid), "{12345678-9ABC-DEF0-0102-030405060708}");
    // A wrong length gives an empty text, not an error.
    EXPECT_EQ(ado::jet::GuidText("short"), "");

    // -1234.5678 with scale 4: magnitude 12345678 in the least significant word.
    std::string numeric = Bytes({0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4E, 0x61, 0xBC, 0x00});
    com::DECIMAL d{};
    // The scale comes from the caller, as the 17 bytes hold just a sign byte and the magnitude.
    // The last word, 4E 61 BC 00, is low byte first: 0x00BC614E is 12345678.
    ASSERT_TRUE(ado::jet::NumericValue(numeric, 4, &d));
    EXPECT_TRUE(d.negative);
    EXPECT_EQ(d.scale, 4);
    EXPECT_EQ(d.lo64, 12345678u);
    EXPECT_DOUBLE_EQ(ado::jet::DecimalToDouble(d), -1234.5678);
    std::string tooWide = numeric;
    // The magnitude has 16 bytes but DECIMAL keeps 12, so a value in the top four must be refused,
    // not cut off.
    tooWide[1] = 1;  // beyond 96 bits
    EXPECT_FALSE(ado::jet::NumericValue(tooWide, 4, &d));
    EXPECT_FALSE(ado::jet::NumericValue(numeric.substr(1), 4, &d));
}

}  // namespace

namespace {

TEST(JetValues, ExtendedDatesKeepEveryDigit) {
    struct Case {
        std::string stored;
        const char* text;  // null: refused
    };
    // A value is 42 bytes: 19 digits of days since 0001-01-01, a colon, 19 digits of 100 ns units
    // within the day, then :7 and a NUL. 819123456789 units are 81912.3456789 seconds, or
    // 22:45:12.3456789. The explicit length keeps the final NUL, whose absence alone gets the
    // 41-byte case refused.
    const Case cases[] = {
        // A value of a public file, beside the text column that spells it.
        {std::string("0000000000000737954:0000000819123456789:7\0", 42),
         "2021-06-14 22:45:12.3456789"},
        {std::string("0000000000000036323:0000000459001234567:7\0", 42),
         "0100-06-14 12:45:00.1234567"},
        {std::string("0000000000000000000:0000000000000000000:7\0", 42),
         "0001-01-01 00:00:00.0000000"},
        {std::string("0000000000003652058:0000000863999999999:7\0", 42),
         "9999-12-31 23:59:59.9999999"},
        {std::string("0000000000003652059:0000000000000000000:7\0", 42), nullptr},  // year 10000
        {std::string("0000000000000737954:0000000864000000000:7\0", 42), nullptr},  // 24:00
        {std::string("00000000000007379x4:0000000819123456789:7\0", 42), nullptr},
        {std::string("0000000000000737954:0000000819123456789:7", 41), nullptr},
    };
    for (const auto& tc : cases) {
        std::string text;
        const bool ok = ado::jet::ExtendedDateText(tc.stored.data(), tc.stored.size(), &text);
        EXPECT_EQ(ok, tc.text != nullptr) << tc.stored;
        // The text is compared only after success, since refused cases have none to expect.
        if (tc.text && ok) {
            EXPECT_EQ(text, tc.text);
        }
    }
}

// u32 count, then per value u8 type and u32-prefixed bytes.
std::string ValueList(const std::vector<std::pair<std::uint8_t, std::string>>& values,
                      std::uint32_t count) {
    // The count is a parameter of its own so that a case can claim more values than the list
    // holds.
    std::string out(reinterpret_cast<const char*>(&count), 4);
    for (const auto& [type, bytes] : values) {
        out += static_cast<char>(type);
        const std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
        out.append(reinterpret_cast<const char*>(&n), 4);
        out += bytes;
    }
    return out;
}

TEST(JetValues, ComplexValuesAreJoinedAsText) {
    ado::jet::TextEncoding jet4;
    jet4.unicode = true;
    const std::int32_t seven = 7;
    struct Case {
        std::string stored;
        std::string text;
    };
    // The types used here are 0x0a text, 0x04 a 32-bit integer, 0x06 a single and 0x07 a double.
    // An empty value still gets its separator, giving "7; ". The single prints as 0.05, without
    // the extra digits it would show as a double. When the count exceeds the values, the whole
    // result is empty and the readable x is not returned.
    const Case cases[] = {
        {ValueList({{0x0a, "\xFF\xFEvalue1"}, {0x0a, std::string("v\0\xE9\0", 4)}}, 2),
         "value1; v\xC3\xA9"},
        {ValueList({{0x04, std::string(reinterpret_cast<const char*>(&seven), 4)}, {0x0a, ""}}, 2),
         "7; "},
        {ValueList({{0x07, std::string("\x9A\x99\x99\x99\x99\x99\xB9\x3F", 8)},
                    {0x06, std::string("\xCD\xCC\x4C\x3D", 4)}},
                   2),
         "0.1; 0.05"},  // the doubles 0.1 and the single 0.05
        {ValueList({}, 0), ""},
        {ValueList({{0x0a, "\xFF\xFEx"}}, 2), ""},  // a count the list does not hold
        {"\x01\x00", ""},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(ado::jet::ComplexValuesText(tc.stored.data(), tc.stored.size(), jet4), tc.text);
}

}  // namespace
