/*
 * Collects rows of text and prints them as aligned columns. Cells are cleaned as they are added,
 * but widths and alignment are worked out only on writing, since one late row can widen a column
 * or turn it left-aligned.
 */
#include "text_table.h"

#include <algorithm>
#include <cstdlib>

#include "terminal_text.h"

namespace ovextool {

namespace {

bool LooksNumeric(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    // The whole text must parse: "1e5" passes, while "12 kB" stops at the blank.
    return *end == '\0';
}

}  // namespace

TextTable::TextTable(std::vector<std::string> headers) : headers_(std::move(headers)) {}

void TextTable::AddRow(std::vector<std::string> cells) {
    // Write indexes rows by header, so short rows gain empty cells and surplus cells are dropped.
    cells.resize(headers_.size());
    for (std::string& cell : cells) cell = TerminalText(cell);
    rows_.push_back(std::move(cells));
}

void TextTable::Write(std::ostream& out, const std::string& indent) const {
    std::vector<std::size_t> widths(headers_.size());
    std::vector<bool> numeric(headers_.size(), true);
    for (std::size_t c = 0; c < headers_.size(); ++c) {
        widths[c] = TerminalWidth(headers_[c]);
        for (const auto& row : rows_) {
            widths[c] = std::max(widths[c], TerminalWidth(row[c]));
            if (!row[c].empty() && !LooksNumeric(row[c])) numeric[c] = false;
        }
    }
    auto writeLine = [&](const std::vector<std::string>& cells) {
        std::string line = indent;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // The width is the column's maximum, so this unsigned subtraction cannot wrap; width 5
            // and "42" give 3 blanks.
            const std::string pad(widths[c] - TerminalWidth(cells[c]), ' ');
            if (c) line += "  ";
            line += numeric[c] ? pad + cells[c] : cells[c] + pad;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    };
    writeLine(headers_);
    for (const auto& row : rows_) writeLine(row);
}

}  // namespace ovextool
