#include "jet_row.h"

namespace ado::jet::reader {
namespace {

unsigned Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// The variable-offset table of a Jet 3 row: one byte per offset, counted
// backwards from before the variable count, preceded by a jump table that
// adds 256 to every offset from a given slot on (one jump per 256 bytes of
// row; the last may be a dummy that only takes up its byte).
bool Jet3Offsets(const unsigned char* row, std::size_t size, std::size_t mask, unsigned count,
                 std::vector<std::size_t>& offsets, std::size_t* dataEnd) {
    std::size_t jumps = (size - 1) / 256;
    // column count, variable count, jump table, count + 1 offsets, null mask
    if (size < 1 + 1 + jumps + count + 1 + mask) return false;
    const std::size_t first = size - mask - jumps - 2;  // offset of slot 0
    *dataEnd = first - count;
    if ((first - count) / 256 < jumps) --jumps;
    std::size_t used = 0;
    for (unsigned i = 0; i <= count; ++i) {
        while (used < jumps && row[size - mask - 2 - used] == i) ++used;
        offsets[i] = row[first - i] + 256 * used;
    }
    return true;
}

}  // namespace

std::string CrackRow(const unsigned char* row, std::size_t size, RowFormat format, bool hasVariable,
                     const std::vector<ColumnPlace>& places, std::vector<Cell>& cells) {
    cells.assign(places.size(), Cell{});
    const bool jet3 = format == RowFormat::kJet3;
    const std::size_t countSize = jet3 ? 1 : 2;
    if (size < countSize) return "the row is empty";
    const unsigned stored = jet3 ? row[0] : Le16(row);
    const std::size_t mask = (stored + 7) / 8;
    if (size < countSize + mask) return "the row is shorter than its null mask";
    const unsigned char* nullMask = row + size - mask;

    // Offsets into the row of each variable slot, and one past the last.
    unsigned varCount = 0;
    std::size_t dataEnd = size - mask;  // variable data and fixed data end here
    std::vector<std::size_t> offsets;
    if (hasVariable) {
        const std::size_t countBytes = jet3 ? 1 : 2;
        if (size < countSize + mask + countBytes) return "the row has no variable count";
        varCount = jet3 ? row[size - mask - 1] : Le16(row + size - mask - 2);
        offsets.resize(varCount + 1);
        if (jet3) {
            if (!Jet3Offsets(row, size, mask, varCount, offsets, &dataEnd))
                return "the row's variable table does not fit";
        } else {
            const std::size_t table = 2 * (static_cast<std::size_t>(varCount) + 1);
            if (size < countSize + mask + 2 + table) return "the row's variable table does not fit";
            for (unsigned i = 0; i <= varCount; ++i)
                offsets[i] = Le16(row + size - mask - 4 - 2 * i);
            dataEnd = size - mask - 2 - table;
        }
    }

    for (std::size_t c = 0; c < places.size(); ++c) {
        const ColumnPlace& p = places[c];
        Cell& cell = cells[c];
        const bool stores = p.number < stored;
        const bool notNull = stores && (nullMask[p.number / 8] >> (p.number % 8) & 1) != 0;
        if (p.boolean) {
            cell.present = true;
            cell.yes = notNull;
            continue;
        }
        if (!notNull) continue;
        if (p.fixed) {
            const std::size_t start = countSize + p.fixedOffset;
            if (start + p.width > dataEnd) return "a fixed value lies outside the row";
            cell.data = row + start;
            cell.size = p.width;
            cell.present = true;
        } else if (p.varIndex < varCount) {
            const std::size_t start = offsets[p.varIndex], end = offsets[p.varIndex + 1];
            if (start > end || end > dataEnd || start < countSize)
                return "a variable value lies outside the row";
            cell.data = row + start;
            cell.size = end - start;
            cell.present = true;
        }
    }
    return {};
}

}  // namespace ado::jet::reader
