// One stored row of a Jet table cut into the values of the table's live
// columns, from the row's own bytes and the columns' places in it. Pure and
// bounds-checked: it reads only the bytes it is given, whatever they hold.
//
// A row stores the columns that existed when it was written, deleted ones
// included: a column whose number is at or past the row's stored count was
// added later and reads as missing (a Yes/No one as false); a variable column
// whose slot is past the row's variable count likewise.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ado::jet::reader {

enum class RowFormat { kJet3, kJet4 };  // Jet 4 and every ACE format share one row layout

// Where one live column lies in the rows of its table.
struct ColumnPlace {
    unsigned number = 0;       // null-mask bit, counting deleted columns
    unsigned varIndex = 0;     // slot in the variable-offset table (variable columns)
    unsigned fixedOffset = 0;  // offset after the column count (fixed columns)
    std::size_t width = 0;     // stored width (fixed columns)
    bool fixed = false;
    bool boolean = false;  // Yes/No: the value is the null-mask bit, never missing
};

struct Cell {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    bool present = false;  // false: NULL (or a column the row does not store)
    bool yes = false;      // the value of a Yes/No column
};

// Cuts row (its bytes [row, row + size)) into cells, one per place. The
// table has a variable-offset table in its rows when hasVariable. Returns an
// empty text on success, else why the row cannot be read.
std::string CrackRow(const unsigned char* row, std::size_t size, RowFormat format, bool hasVariable,
                     const std::vector<ColumnPlace>& places, std::vector<Cell>& cells);

}  // namespace ado::jet::reader
