// Rows cut into their columns' values: rows written before a column was
// deleted or added, NULLs, Yes/No values, and rows whose bytes do not hold
// together, which are refused rather than read past their end.
#include "jet_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ado::jet::reader::Cell;
using ado::jet::reader::ColumnPlace;
using ado::jet::reader::CrackRow;
using ado::jet::reader::RowFormat;

// A Jet 4 row: u16 stored count, fixed bytes, variable values, their offsets
// stored backwards (last = end of data), u16 variable count, null mask.
std::string Jet4Row(unsigned stored, const std::string& fixed, const std::vector<std::string>& vars,
                    const std::vector<unsigned>& notNull) {
    std::string row;
    row += static_cast<char>(stored & 0xFF);
    row += static_cast<char>(stored >> 8);
    row += fixed;
    std::vector<unsigned> offsets;
    for (const auto& v : vars) {
        offsets.push_back(static_cast<unsigned>(row.size()));
        row += v;
    }
    offsets.push_back(static_cast<unsigned>(row.size()));
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) {
        row += static_cast<char>(*it & 0xFF);
        row += static_cast<char>(*it >> 8);
    }
    row += static_cast<char>(vars.size());
    row += '\0';
    std::string mask((stored + 7) / 8, '\0');
    for (unsigned bit : notNull)
        mask[bit / 8] = static_cast<char>(mask[bit / 8] | (1 << (bit % 8)));
    return row + mask;
}

ColumnPlace Fixed(unsigned number, unsigned offset, std::size_t width) {
    ColumnPlace p;
    p.number = number;
    p.fixed = true;
    p.fixedOffset = offset;
    p.width = width;
    return p;
}
ColumnPlace Variable(unsigned number, unsigned slot) {
    ColumnPlace p;
    p.number = number;
    p.varIndex = slot;
    return p;
}
ColumnPlace YesNo(unsigned number) {
    ColumnPlace p;
    p.number = number;
    p.fixed = true;
    p.boolean = true;
    return p;
}

// Each cell as text: its bytes, "NULL", or for Yes/No "yes"/"no".
std::vector<std::string> Crack(const std::string& row, const std::vector<ColumnPlace>& places,
                               std::string* why, bool hasVariable = true) {
    std::vector<Cell> cells;
    *why = CrackRow(reinterpret_cast<const unsigned char*>(row.data()), row.size(),
                    RowFormat::kJet4, hasVariable, places, cells);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Cell& c = cells[i];
        if (places[i].boolean)
            out.push_back(c.yes ? "yes" : "no");
        else
            out.push_back(c.present ? std::string(reinterpret_cast<const char*>(c.data), c.size)
                                    : "NULL");
    }
    return out;
}

// The table now: fixed A (number 0), fixed C (2), variable D (3, slot 0),
// variable F (5, slot 2), Yes/No G (6, added last). Number 1 (fixed, bytes
// 4-7) and number 4 (slot 1) were deleted.
const std::vector<ColumnPlace> kPlaces = {Fixed(0, 0, 4), Fixed(2, 8, 4), Variable(3, 0),
                                          Variable(5, 2), YesNo(6)};

TEST(JetRow, ColumnsAreFoundByNumberAndSlotWhateverTheRowStores) {
    struct Case {
        const char* label;
        std::string row;
        std::vector<std::string> cells;
    };
    const Case cases[] = {
        {"written when all seven existed",
         Jet4Row(7, "AAAAbbbbCCCC", {"dd", "ee", "fff"}, {0, 1, 2, 3, 4, 5, 6}),
         {"AAAA", "CCCC", "dd", "fff", "yes"}},
        {"written before G was added: G is no",
         Jet4Row(6, "AAAAbbbbCCCC", {"dd", "ee", "fff"}, {0, 1, 2, 3, 4, 5}),
         {"AAAA", "CCCC", "dd", "fff", "no"}},
        {"NULLs by the mask, the deleted values ignored",
         Jet4Row(7, "AAAAbbbbCCCC", {"dd", "ee", "fff"}, {1, 2, 4}),
         {"NULL", "CCCC", "NULL", "NULL", "no"}},
        {"fewer variable slots than F's: F is NULL",
         Jet4Row(6, "AAAAbbbbCCCC", {"dd", "ee"}, {0, 2, 3, 5}),
         {"AAAA", "CCCC", "dd", "NULL", "no"}},
        {"an empty text is present",
         Jet4Row(7, "AAAAbbbbCCCC", {"", "ee", "fff"}, {0, 2, 3, 5}),
         {"AAAA", "CCCC", "", "fff", "no"}},
    };
    for (const auto& tc : cases) {
        std::string why;
        EXPECT_EQ(Crack(tc.row, kPlaces, &why), tc.cells) << tc.label;
        EXPECT_EQ(why, "") << tc.label;
    }
}

TEST(JetRow, RowsWhoseBytesDoNotHoldTogetherAreRefused) {
    const std::string good = Jet4Row(7, "AAAAbbbbCCCC", {"dd", "ee", "fff"}, {0, 1, 2, 3, 5});
    std::string reversed = good;  // slot 2 ends before it starts
    reversed[good.size() - 1 - 4 - 4] = 0x30;
    std::string farCount = good;  // more variable slots than the row has room for
    farCount[good.size() - 3] = 0x7F;
    struct Case {
        const char* label;
        std::string row;
        std::vector<ColumnPlace> places;
    };
    const Case cases[] = {
        {"empty", "", kPlaces},
        {"shorter than its null mask", std::string("\x40\x00\xff", 3), kPlaces},
        {"variable table longer than the row", farCount, kPlaces},
        {"variable offsets out of order", reversed, kPlaces},
        {"fixed value past the fixed data", good, {Fixed(0, 30, 4)}},
    };
    for (const auto& tc : cases) {
        std::string why;
        Crack(tc.row, tc.places, &why);
        EXPECT_NE(why, "") << tc.label;
    }
}

TEST(JetRow, TablesWithoutVariableColumnsHaveNoOffsetTable) {
    std::string row = std::string("\x02\x00", 2) + "WXYZ" + "\x42" + std::string("\x03", 1);
    std::string why;
    EXPECT_EQ(Crack(row, {Fixed(0, 0, 4), Fixed(1, 4, 1)}, &why, false),
              (std::vector<std::string>{"WXYZ", "B"}));
    EXPECT_EQ(why, "");
}

TEST(JetRow, Jet3RowsUseOneByteCountsAndOffsets) {
    // u8 count 3, fixed "QQ", variable "hi", offsets backwards (5, 3), u8 variable count 1, mask.
    const std::string row = std::string("\x03", 1) + "QQ" + "hi" + "\x05\x03" + "\x01" + "\x07";
    std::vector<Cell> cells;
    const std::vector<ColumnPlace> places = {Fixed(0, 0, 2), Variable(1, 0), YesNo(2)};
    EXPECT_EQ(CrackRow(reinterpret_cast<const unsigned char*>(row.data()), row.size(),
                       RowFormat::kJet3, true, places, cells),
              "");
    ASSERT_TRUE(cells[0].present && cells[1].present);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cells[0].data), cells[0].size), "QQ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cells[1].data), cells[1].size), "hi");
    EXPECT_TRUE(cells[2].yes);
}

}  // namespace
