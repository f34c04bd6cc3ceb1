// The tool's text tables line columns up by the columns a terminal shows, not
// by bytes: accented and other non-ASCII letters take one column each, and a
// byte that is not well-formed UTF-8 takes one.
#include "text_table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "terminal_text.h"

namespace {

using ovextool::TerminalWidth;
using ovextool::TextTable;

TEST(TerminalWidth, CountsCodePointsAndInvalidBytes) {
    struct Case {
        const char* text;
        std::size_t width;
    } const cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xc3\xa9", 1},          // é
        {"Ums\xc3\xa4tze", 7},    // Umsätze
        {"\xe2\x82\xac\x35", 2},  // €5
        {"\xf0\x9f\x9b\xb0", 1},  // U+1F6F0, four bytes
        {"\xc3", 1},              // lead byte cut short
        {"\xc3\x61", 2},          // lead byte, then 'a'
        {"\x80\xbf", 2},          // stray continuation bytes
        {"\xc0\xaf", 2},          // overlong '/'
        {"\xed\xa0\x80", 3},      // a surrogate
        {"\xf4\x90\x80\x80", 4},  // above U+10FFFF
        {"\xff\x78\xe2\x82", 4},  // invalid byte, 'x', two bytes of a cut €
    };
    for (const Case& c : cases) EXPECT_EQ(TerminalWidth(c.text), c.width) << c.text;
}

TEST(TextTable, LinesUpNonAsciiCellsByCharacter) {
    TextTable table({"Name", "Rows"});
    table.AddRow({"Ums\xc3\xa4tze", "12"});
    table.AddRow({"caf\xc3\xa9", "3"});
    table.AddRow({"Orders", "100"});
    std::ostringstream out;
    table.Write(out);
    EXPECT_EQ(out.str(),
              "Name     Rows\n"
              "Ums\xc3\xa4tze    12\n"
              "caf\xc3\xa9        3\n"
              "Orders    100\n");
}

TEST(TextTable, CountsAnInvalidByteAsOneColumn) {
    TextTable table({"Mask", "Kind"});
    table.AddRow({"A\xff", "x"});
    table.AddRow({"BCD", "y"});
    std::ostringstream out;
    table.Write(out);
    EXPECT_EQ(out.str(),
              "Mask  Kind\n"
              "A\xff    x\n"
              "BCD   y\n");
}

}  // namespace
