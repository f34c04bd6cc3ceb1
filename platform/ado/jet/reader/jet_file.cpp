#include "jet_file.h"

// libmdb's header wraps <glib.h> in extern "C", which C++ cannot compile;
// including glib first makes that inner include a no-op.
#include <glib.h>
#include <mdbtools.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "../jet_header.h"
#include "../jet_text.h"
#include "../jet_wire.h"
#include "jet_row.h"

namespace ado::jet::reader {
namespace {

constexpr unsigned long kCatalogPage = 2;  // MSysObjects' definition
constexpr unsigned kRowOffsetMask = 0x1fff;
// Row slot flags: a slot with the first alone points to the row's new place on
// another page (it grew when it was updated); a slot with the second is
// deleted, or is that new place, which its pointer reaches.
constexpr unsigned kRowPointer = 0x4000;
constexpr unsigned kRowSkipped = 0x8000;
constexpr int kMaxPointerHops = 4;  // one is all a file has; more is damage or a cycle
constexpr std::uint32_t kLongValueInline = 0x80000000u;
constexpr std::uint32_t kLongValueSinglePage = 0x40000000u;
constexpr std::uint32_t kLongValueLengthMask = 0x3fffffffu;
constexpr std::size_t kLongValueHeader = 12;

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
unsigned Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Width of the stored value of a fixed-width type; 0 for variable ones.
std::size_t FixedWidth(int type) {
    switch (type) {
        case wire::kByte:
            return 1;
        case wire::kInt16:
            return 2;
        case wire::kInt32:
        case wire::kComplex:
        case wire::kSingle:
            return 4;
        case wire::kMoney:
        case wire::kDouble:
        case wire::kDateTime:
        case wire::kBigInt:
            return 8;
        case wire::kGuid:
            return 16;
        case wire::kNumeric:
            return 17;
        case wire::kExtendedDateTime:
            return 42;
        default:
            return 0;
    }
}

// Sizes in a Jet 4 and ACE table definition of a real index's definition and
// of a logical index's entry.
constexpr std::size_t kRealIndexSize = 52;
constexpr std::size_t kLogicalIndexSize = 28;

// A column block's extra flags (Jet 4 and ACE); a calculated column has one
// of these two set.
constexpr std::size_t kExtraFlagsAt = 16;
constexpr unsigned char kCalculatedFlags = 0xC0;

// The value a calculated column's cell wraps: a 16-byte header, the value's
// u32 length, then the value. A long (memo) result is wrapped once more
// inside its long value and is not read: it is missing, as is a wrapper
// that does not hold together.
Cell CalculatedValue(int type, const Cell& cell) {
    Cell value;
    if (!cell.present || cell.size < 20 || type == wire::kMemo || type == wire::kOle ||
        type == wire::kBool)
        return value;
    const std::size_t length = Le32(cell.data + 16);
    if (length == 0 || length > cell.size - 20) return value;
    value.data = cell.data + 20;
    value.size = length;
    value.present = true;
    return value;
}

std::string PlaceText(unsigned long page, unsigned row) {
    return "row " + std::to_string(row) + " on page " + std::to_string(page);
}

// A table definition read with libmdb, freed on every path out.
struct TableDef {
    MdbCatalogEntry entry{};  // must outlive def: libmdb keeps a pointer to it
    MdbTableDef* def = nullptr;
    ~TableDef() {
        if (def) mdb_free_tabledef(def);
    }
};

}  // namespace

struct JetFile::Impl {
    MdbHandle* mdb = nullptr;
    std::size_t pageSize = 0;
    std::size_t rowCountOffset = 0;
    RowFormat rowFormat = RowFormat::kJet4;
    int version = 0;  // the header's format byte

    // Reads the definition, columns and indexes of the table on page. Columns
    // and indexes must follow at once: each parses on from the page buffer.
    void Load(TableDef& t, unsigned long page, const char* name, bool withIndexes) {
        t.entry.mdb = mdb;
        std::snprintf(t.entry.object_name, sizeof t.entry.object_name, "%s", name);
        t.entry.object_type = MDB_TABLE;
        t.entry.table_pg = page;
        t.entry.props = nullptr;  // no property parsing, ever
        t.def = mdb_read_table(&t.entry);
        if (!t.def)
            throw ReadFailure("cannot read the table definition on page " + std::to_string(page));
        if (!t.def->usage_map || t.def->map_sz < 2)
            throw ReadFailure("table on page " + std::to_string(page) + " has no usage map");
        if (t.def->num_cols == 0 || t.def->num_cols > MDB_MAX_COLS)
            throw ReadFailure("table on page " + std::to_string(page) + " has a bad column count");
        mdb_read_columns(t.def);
        if (!t.def->columns || t.def->columns->len != t.def->num_cols)
            throw ReadFailure("cannot read the columns of the table on page " +
                              std::to_string(page));
        if (withIndexes) mdb_read_indices(t.def);
    }

    // What libmdb does not give of a column, read from the table definition
    // itself: its exact name (libmdb converts names as UCS-2 and loses every
    // character outside the Basic Multilingual Plane) and whether it is
    // calculated (ACE 14 and later).
    struct DefinitionFacts {
        std::string name;
        bool calculated = false;
    };
    // By column number. Jet 3 names are in the code page, which libmdb
    // converts right; for them, and for a definition that does not parse,
    // the map is empty and libmdb's names stand.
    // The exact names of the indexes go to indexNames, in the order of the
    // definition's logical indexes (libmdb's order), when they parse.
    std::map<unsigned, DefinitionFacts> ColumnFacts(const TableDef& t,
                                                    std::vector<std::string>* indexNames) {
        std::map<unsigned, DefinitionFacts> names;
        indexNames->clear();
        if (rowFormat == RowFormat::kJet3) return names;
        // The definition's pages, chained from byte 4; each after the first
        // adds its bytes after an 8-byte header.
        std::string def;
        std::set<std::uint32_t> seen;
        for (std::uint32_t page = t.entry.table_pg;
             page != 0 && seen.insert(page).second && seen.size() <= 64;) {
            if (mdb_read_alt_pg(mdb, page) != static_cast<ssize_t>(pageSize) ||
                mdb->alt_pg_buf[0] != 0x02)
                return {};
            const char* pg = reinterpret_cast<const char*>(mdb->alt_pg_buf);
            if (def.empty())
                def.assign(pg, pageSize);
            else
                def.append(pg + 8, pageSize - 8);
            page = Le32(mdb->alt_pg_buf + 4);
        }
        const auto* d = reinterpret_cast<const unsigned char*>(def.data());
        const MdbFormatConstants& f = *mdb->fmt;
        if (def.size() < f.tab_cols_start_offset) return {};
        const unsigned columns = Le16(d + f.tab_num_cols_offset);
        const std::size_t realIndexes = Le32(d + f.tab_num_ridxs_offset);
        if (realIndexes > 1000) return {};
        std::size_t at = f.tab_cols_start_offset + realIndexes * f.tab_ridx_entry_size;
        std::vector<std::pair<unsigned, bool>> numbers;  // number, calculated
        for (unsigned i = 0; i < columns; ++i, at += f.tab_col_entry_size) {
            if (at + f.tab_col_entry_size > def.size()) return {};
            numbers.emplace_back(Le16(d + at + f.col_num_offset),
                                 (d[at + kExtraFlagsAt] & kCalculatedFlags) != 0);
        }
        for (const auto& [number, calculated] : numbers) {
            if (at + 2 > def.size()) return {};
            const std::size_t length = Le16(d + at);
            if (at + 2 + length > def.size()) return {};
            names[number].name = Utf16TextToUtf8(d + at + 2, length);
            names[number].calculated = calculated;
            at += 2 + length;
        }
        // Then each real index's definition, each logical index's entry, and
        // the logical indexes' names.
        const std::size_t logicalIndexes = Le32(d + f.tab_num_idxs_offset);
        if (logicalIndexes > 1000) return names;
        at += realIndexes * kRealIndexSize + logicalIndexes * kLogicalIndexSize;
        std::vector<std::string> found;
        for (std::size_t i = 0; i < logicalIndexes; ++i) {
            if (at + 2 > def.size()) return names;
            const std::size_t length = Le16(d + at);
            if (at + 2 + length > def.size()) return names;
            found.push_back(Utf16TextToUtf8(d + at + 2, length));
            at += 2 + length;
        }
        *indexNames = std::move(found);
        return names;
    }

    // Where each live column of t lies in its rows.
    std::vector<ColumnPlace> Places(const TableDef& t) const {
        std::vector<ColumnPlace> places(t.def->num_cols);
        for (unsigned i = 0; i < t.def->num_cols; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t.def->columns, i));
            ColumnPlace& p = places[i];
            // libmdb 1.0 names the column number (the null-mask bit) col_num and
            // the display position row_col_num.
            p.number = static_cast<unsigned>(col->col_num);
            p.varIndex = col->var_col_num;
            p.fixedOffset = static_cast<unsigned>(col->fixed_offset);
            p.boolean = col->col_type == wire::kBool;
            p.fixed = col->is_fixed != 0 || p.boolean;
            std::size_t known = FixedWidth(col->col_type);
            p.width = known != 0 ? known : static_cast<std::size_t>(std::max(col->col_size, 0));
        }
        return places;
    }

    // The span and flags of slot `row` of the data page pg; false when the
    // page holds no such slot or its span lies outside the page.
    bool Slot(const unsigned char* pg, unsigned row, std::size_t* start, std::size_t* end,
              unsigned* flags) const {
        const unsigned rows = Le16(pg + rowCountOffset);
        if (row >= rows || rowCountOffset + 2 + 2 * static_cast<std::size_t>(rows) > pageSize)
            return false;
        const unsigned raw = Le16(pg + rowCountOffset + 2 + 2 * row);
        *flags = raw & ~kRowOffsetMask;
        *start = raw & kRowOffsetMask;
        *end = row == 0 ? pageSize : (Le16(pg + rowCountOffset + 2 * row) & kRowOffsetMask);
        return *start < *end && *end <= pageSize &&
               *start >= rowCountOffset + 2 + 2 * static_cast<std::size_t>(rows);
    }

    // The bytes of the row a pointer slot leads to, copied out of the second
    // page buffer (long values reuse it). Follows at most a few hops, each to
    // a data page of the same table, never the same place twice.
    std::string MovedRow(const unsigned char* pointer, std::size_t size, unsigned long tablePage,
                         const std::string& where) {
        std::set<std::uint32_t> seen;
        for (int hop = 0; hop < kMaxPointerHops; ++hop) {
            if (size < 4) throw ReadFailure(where + " points nowhere");
            const std::uint32_t link = Le32(pointer);
            if (!seen.insert(link).second) throw ReadFailure(where + " points in a cycle");
            const unsigned long page = link >> 8;
            const unsigned row = link & 0xff;
            const unsigned char* pg = mdb->alt_pg_buf;
            if (page == 0 || mdb_read_alt_pg(mdb, page) != static_cast<ssize_t>(pageSize) ||
                pg[0] != 0x01 || Le32(pg + 4) != tablePage)
                throw ReadFailure(where + " points to page " + std::to_string(page) +
                                  ", which holds no rows of the table");
            std::size_t start = 0, end = 0;
            unsigned flags = 0;
            if (!Slot(pg, row, &start, &end, &flags))
                throw ReadFailure(where + " points to a missing " + PlaceText(page, row));
            if (flags == kRowPointer) {
                pointer = pg + start;
                size = end - start;
                continue;
            }
            if (flags & kRowPointer)
                throw ReadFailure(where + " points to a deleted " + PlaceText(page, row));
            return std::string(reinterpret_cast<const char*>(pg + start), end - start);
        }
        throw ReadFailure(where + " points on too far");
    }

    // Calls onRow(cells) for every live row of t, in the table's page order,
    // with a moved row read from its new place. A row that cannot be read
    // ends the read with ReadFailure: no row is ever passed over.
    template <class OnRow>
    void ForEachRow(TableDef& t, OnRow onRow) {
        const std::vector<ColumnPlace> places = Places(t);
        const bool hasVariable = t.def->num_var_cols > 0;
        const unsigned long tablePage = t.entry.table_pg;
        std::vector<Cell> cells;
        std::string moved;
        mdb_rewind_table(t.def);
        while (mdb_read_next_dpg(t.def)) {
            const unsigned char* pg = mdb->pg_buf;
            const unsigned long page = t.def->cur_phys_pg;
            const unsigned rows = Le16(pg + rowCountOffset);
            if (rowCountOffset + 2 + 2 * static_cast<std::size_t>(rows) > pageSize)
                throw ReadFailure("page " + std::to_string(page) + " claims " +
                                  std::to_string(rows) + " rows, more than it can hold");
            for (unsigned r = 0; r < rows; ++r) {
                const unsigned raw = Le16(pg + rowCountOffset + 2 + 2 * r);
                if (raw & kRowSkipped) continue;
                std::size_t start = 0, end = 0;
                unsigned flags = 0;
                const std::string where = PlaceText(page, r);
                if (!Slot(pg, r, &start, &end, &flags))
                    throw ReadFailure(where + " lies outside its page");
                const unsigned char* row = pg + start;
                std::size_t size = end - start;
                if (flags == kRowPointer) {
                    moved = MovedRow(row, size, tablePage, where);
                    row = reinterpret_cast<const unsigned char*>(moved.data());
                    size = moved.size();
                }
                std::string why = CrackRow(row, size, rowFormat, hasVariable, places, cells);
                if (!why.empty()) throw ReadFailure(where + " cannot be read: " + why);
                onRow(cells);
            }
        }
    }

    // The bytes of row `row` of the page already in alt_pg_buf, or false.
    bool AltRow(unsigned row, const unsigned char** data, std::size_t* size) {
        const unsigned char* pg = mdb->alt_pg_buf;
        if (pg[0] != 0x01) return false;  // not a data page
        std::size_t start = 0, end = 0;
        unsigned flags = 0;
        if (!Slot(pg, row, &start, &end, &flags)) return false;
        *data = pg + start;
        *size = end - start;
        return true;
    }

    // A memo or OLE value from its 12-byte header in the row. Stops at the
    // declared length, at a broken link, and at a row it has already read,
    // so a damaged chain cannot run on.
    std::string LongValue(const unsigned char* header, std::size_t available) {
        std::uint32_t word = Le32(header);
        std::size_t declared = word & kLongValueLengthMask;
        std::string out;
        if (word & kLongValueInline) {
            std::size_t have = available - kLongValueHeader;
            out.assign(reinterpret_cast<const char*>(header + kLongValueHeader),
                       declared < have ? declared : have);
            return out;
        }
        bool chained = !(word & kLongValueSinglePage);
        std::uint32_t link = Le32(header + 4);
        std::set<std::uint32_t> seen;
        while (link != 0 && out.size() < declared && seen.insert(link).second) {
            unsigned row = link & 0xff;
            unsigned long page = link >> 8;
            if (mdb_read_alt_pg(mdb, page) != static_cast<ssize_t>(pageSize)) break;
            const unsigned char* data = nullptr;
            std::size_t size = 0;
            if (!AltRow(row, &data, &size)) break;
            if (chained) {
                if (size < 4) break;
                link = Le32(data);
                data += 4;
                size -= 4;
            } else {
                link = 0;
            }
            std::size_t want = declared - out.size();
            out.append(reinterpret_cast<const char*>(data), size < want ? size : want);
        }
        return out;
    }

    struct CatalogRow {
        std::string name;  // as stored
        std::uint32_t page = 0;
        unsigned type = 0;
        std::uint32_t flags = 0;
    };
    // Every object of MSysObjects: Id, Name, Type and Flags, nothing else.
    std::vector<CatalogRow> Catalog();

    // The name of a column as libmdb gives it (UTF-8).
    static std::string NameOf(const TableDef& t, unsigned i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t.def->columns, i));
        return std::string(col->name, strnlen(col->name, sizeof col->name));
    }
    static MdbColumn* ColumnAt(const TableDef& t, unsigned i) {
        return static_cast<MdbColumn*>(g_ptr_array_index(t.def->columns, i));
    }

    // A stored text of this file as UTF-8 (for names read from rows).
    std::string Text(const Cell& c) const {
        if (!c.present) return {};
        if (rowFormat == RowFormat::kJet3)
            return std::string(reinterpret_cast<const char*>(c.data), c.size);
        return Utf16TextToUtf8(c.data, c.size);
    }

    // One value in the wire form of jet_wire.h.
    void PutValue(wire::Writer& w, int type, const Cell& cell,
                  const std::map<std::int32_t, std::string>* complex) {
        if (type == wire::kBool) {
            // A Yes/No value is its null bit; it is never NULL.
            w.U8(1);
            std::uint8_t v = cell.yes ? 1 : 0;
            w.Bytes(&v, 1);
            return;
        }
        if (!cell.present) {
            w.U8(0);
            return;
        }
        if (type == wire::kMemo || type == wire::kOle) {
            if (cell.size < kLongValueHeader) {
                w.U8(0);
            } else {
                w.U8(1);
                w.Bytes(LongValue(cell.data, cell.size));
            }
            return;
        }
        if (type == wire::kComplex) {
            auto found = complex && cell.size >= 4
                             ? complex->find(static_cast<std::int32_t>(Le32(cell.data)))
                             : std::map<std::int32_t, std::string>::const_iterator();
            if (!complex || cell.size < 4 || found == complex->end()) {
                w.U8(0);  // no values (or none that can be found)
            } else {
                w.U8(1);
                w.Bytes(found->second);
            }
            return;
        }
        const std::size_t width = FixedWidth(type);
        const bool known = width != 0 || type == wire::kText || type == wire::kBinary;
        if (!known || cell.size < width) {
            w.U8(0);
            return;
        }
        w.U8(1);
        w.Bytes(cell.data, width != 0 ? width : cell.size);
    }

    // A stored value as a cell, for the helpers that take one.
    static Cell StoredCell(const std::string& stored) {
        Cell c;
        c.data = reinterpret_cast<const unsigned char*>(stored.data());
        c.size = stored.size();
        c.present = true;
        return c;
    }

    // A UTF-8 name stored as the file stores names (UTF-16LE; the code page's
    // bytes in Jet 3, which has no complex columns).
    std::string Stored(const std::string& utf8) const {
        if (rowFormat == RowFormat::kJet3) return utf8;
        std::string out;
        for (std::size_t i = 0; i < utf8.size();) {
            const unsigned char b = static_cast<unsigned char>(utf8[i]);
            const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            char32_t c = extra == 0 ? b : b & (0x3F >> extra);
            for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
                c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            i += 1 + extra;
            auto unit = [&out](char32_t u) {
                out += static_cast<char>(u & 0xFF);
                out += static_cast<char>(u >> 8);
            };
            if (c >= 0x10000) {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        }
        return out;
    }

    // The value tables of the attachment columns of the user tables, each as
    // (stored name "<table>.<column>", definition page). Found through
    // MSysComplexColumns, by the template of attachments.
    std::vector<std::pair<std::string, std::uint32_t>> AttachmentTables(
        const std::vector<CatalogRow>& catalog,
        const std::map<std::uint32_t, std::string>& userTables) {
        std::vector<std::pair<std::string, std::uint32_t>> out;
        std::uint32_t directory = 0, attachmentType = 0;
        for (const auto& row : catalog) {
            if (row.type != MDB_TABLE) continue;
            const std::string name = Text(StoredCell(row.name));
            if (name == "MSysComplexColumns") directory = row.page;
            if (name == "MSysComplexType_Attachment") attachmentType = row.page;
        }
        if (directory == 0 || attachmentType == 0) return out;
        TableDef d;
        Load(d, directory, "MSysComplexColumns", false);
        int nameCol = -1, flatCol = -1, ownerCol = -1, typeCol = -1;
        for (unsigned i = 0; i < d.def->num_cols; ++i) {
            const std::string n = NameOf(d, i);
            if (n == "ColumnName") nameCol = static_cast<int>(i);
            if (n == "FlatTableID") flatCol = static_cast<int>(i);
            if (n == "ConceptualTableID") ownerCol = static_cast<int>(i);
            if (n == "ComplexTypeObjectID") typeCol = static_cast<int>(i);
        }
        if (nameCol < 0 || flatCol < 0 || ownerCol < 0 || typeCol < 0) return out;
        ForEachRow(d, [&](const std::vector<Cell>& c) {
            for (int col : {flatCol, ownerCol, typeCol})
                if (!c[col].present || c[col].size < 4) return;
            if (Le32(c[typeCol].data) != attachmentType) return;
            auto owner = userTables.find(Le32(c[ownerCol].data));
            if (owner == userTables.end()) return;
            out.emplace_back(Stored(owner->second + "." + Text(c[nameCol])), Le32(c[flatCol].data));
        });
        return out;
    }

    // The file an attachment's FileData holds: u32 kind (0 stored, 1
    // deflated), u32 length of what follows once inflated, the data; that
    // begins with a header whose first u32 is its own length. Empty when the
    // value does not hold together.
    static std::string FileBytes(const std::string& stored) {
        const auto* p = reinterpret_cast<const unsigned char*>(stored.data());
        if (stored.size() < 8) return {};
        const std::uint32_t kind = Le32(p), length = Le32(p + 4);
        std::string content;
        if (kind == 1) {
            // Deflate shrinks data at most about 1032 to 1: a larger claim is
            // damage, and is not given the memory it asks for.
            if (length > wire::kMaxPayload / 4 || length / 1032 > stored.size()) return {};
            content.resize(length);
            uLongf got = length;
            if (uncompress(reinterpret_cast<Bytef*>(content.data()), &got, p + 8,
                           static_cast<uLong>(stored.size() - 8)) != Z_OK)
                return {};
            content.resize(got);
        } else if (kind == 0) {
            content = stored.substr(8);
        } else {
            return {};
        }
        if (content.size() < 4) return {};
        const std::uint32_t header = Le32(reinterpret_cast<const unsigned char*>(content.data()));
        if (header > content.size()) return {};
        return content.substr(header);
    }

    // The values of t's complex columns (multi-value, attachment, version
    // history), by column name, then by the complex id a row stores: u32
    // count, then per value u8 Jet type and its bytes. The values live in a
    // table of their own per column, found through MSysComplexColumns by the
    // owning table and the column's name; its rows name their owner's id in
    // the column whose name begins with '_'.
    using ComplexValues = std::map<std::string, std::map<std::int32_t, std::string>>;
    ComplexValues ComplexColumns(const TableDef& t) {
        ComplexValues out;
        std::set<std::string> wanted;
        for (unsigned i = 0; i < t.def->num_cols; ++i)
            if (ColumnAt(t, i)->col_type == wire::kComplex) wanted.insert(NameOf(t, i));
        if (wanted.empty()) return out;

        std::uint32_t directory = 0;
        for (const auto& row : Catalog()) {
            Cell name;
            name.data = reinterpret_cast<const unsigned char*>(row.name.data());
            name.size = row.name.size();
            name.present = true;
            if (row.type == MDB_TABLE && Text(name) == "MSysComplexColumns") directory = row.page;
        }
        if (directory == 0) return out;

        std::map<std::string, std::uint32_t> valueTables;
        {
            TableDef d;
            Load(d, directory, "MSysComplexColumns", false);
            int nameCol = -1, flatCol = -1, ownerCol = -1;
            for (unsigned i = 0; i < d.def->num_cols; ++i) {
                const std::string n = NameOf(d, i);
                if (n == "ColumnName") nameCol = static_cast<int>(i);
                if (n == "FlatTableID") flatCol = static_cast<int>(i);
                if (n == "ConceptualTableID") ownerCol = static_cast<int>(i);
            }
            if (nameCol < 0 || flatCol < 0 || ownerCol < 0) return out;
            ForEachRow(d, [&](const std::vector<Cell>& c) {
                if (!c[flatCol].present || !c[ownerCol].present || c[flatCol].size < 4 ||
                    c[ownerCol].size < 4 || Le32(c[ownerCol].data) != t.entry.table_pg)
                    return;
                const std::string name = Text(c[nameCol]);
                if (wanted.count(name)) valueTables[name] = Le32(c[flatCol].data);
            });
        }

        for (const auto& [column, flatPage] : valueTables) {
            TableDef v;
            Load(v, flatPage, "complex values", false);
            int owner = -1, value = -1, firstText = -1, first = -1;
            for (unsigned i = 0; i < v.def->num_cols; ++i) {
                const std::string n = NameOf(v, i);
                MdbColumn* col = ColumnAt(v, i);
                if (!n.empty() && n[0] == '_' && col->col_type == wire::kInt32) {
                    owner = static_cast<int>(i);
                    continue;
                }
                if (col->is_long_auto) continue;  // the value table's own key
                if (n == "Value" || n == "FileName") value = static_cast<int>(i);
                if (firstText < 0 && (col->col_type == wire::kText || col->col_type == wire::kMemo))
                    firstText = static_cast<int>(i);
                if (first < 0) first = static_cast<int>(i);
            }
            if (value < 0) value = firstText >= 0 ? firstText : first;
            if (owner < 0 || value < 0) continue;
            const int type = ColumnAt(v, static_cast<unsigned>(value))->col_type;
            std::map<std::int32_t, std::pair<std::uint32_t, wire::Writer>> lists;
            ForEachRow(v, [&](const std::vector<Cell>& c) {
                if (!c[owner].present || c[owner].size < 4) return;
                auto& list = lists[static_cast<std::int32_t>(Le32(c[owner].data))];
                // A memo value goes as the text it holds.
                list.second.U8(static_cast<std::uint8_t>(type == wire::kMemo ? wire::kText : type));
                const std::size_t mark = list.second.str().size();
                PutValue(list.second, type, c[value], nullptr);
                // PutValue wrote a presence byte; an element has none, and a
                // NULL element is an empty one.
                std::string& s = list.second.str();
                if (s[mark] == 0) {
                    s.erase(mark);
                    list.second.U32(0);
                } else {
                    s.erase(mark, 1);
                }
                ++list.first;
            });
            auto& target = out[column];
            for (auto& [id, list] : lists) {
                wire::Writer w;
                w.U32(list.first);
                w.Raw(list.second.str().data(), list.second.str().size());
                target[id] = std::move(w.str());
            }
        }
        return out;
    }
};

// The file's first page as the header check needs it; a short file gives
// zeros, which no check accepts.
static HeaderFacts ReadHeader(const std::string& path) {
    unsigned char head[kHeaderBytes] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return InspectHeader(head, got);
}

JetFile::JetFile(const std::string& path) : impl_(new Impl) {
    // libmdb itself accepts an empty file, and would read a protected one
    // around its lock.
    const HeaderFacts header = ReadHeader(path);
    if (header.format == FileFormat::kNotJet) throw ReadFailure("not a Jet database");
    if (header.protection == Protection::kPassword)
        throw ReadFailure("the database is password-protected");
    if (header.protection == Protection::kEncrypted) throw ReadFailure("the database is encrypted");
    impl_->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!impl_->mdb) throw ReadFailure("not a Jet database");
    if (impl_->mdb->f->jet_version != static_cast<guint32>(header.version))
        throw ReadFailure("unsupported Jet version " + std::to_string(impl_->mdb->f->jet_version));
    impl_->version = header.version;
    impl_->rowFormat = header.format == FileFormat::kJet3 ? RowFormat::kJet3 : RowFormat::kJet4;
    impl_->pageSize = static_cast<std::size_t>(impl_->mdb->fmt->pg_size);
    impl_->rowCountOffset = impl_->mdb->fmt->row_count_offset;
    if (impl_->pageSize != (header.format == FileFormat::kJet3 ? 2048u : 4096u) ||
        impl_->pageSize > MDB_PGSIZE)
        throw ReadFailure("bad page size");
}

JetFile::~JetFile() {
    if (impl_->mdb) mdb_close(impl_->mdb);
}

std::vector<JetFile::Impl::CatalogRow> JetFile::Impl::Catalog() {
    TableDef t;
    Load(t, kCatalogPage, "MSysObjects", false);
    int idCol = -1, nameCol = -1, typeCol = -1, flagsCol = -1;
    for (unsigned i = 0; i < t.def->columns->len; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t.def->columns, i));
        if (!std::strcmp(col->name, "Id")) idCol = static_cast<int>(i);
        if (!std::strcmp(col->name, "Name")) nameCol = static_cast<int>(i);
        if (!std::strcmp(col->name, "Type")) typeCol = static_cast<int>(i);
        if (!std::strcmp(col->name, "Flags")) flagsCol = static_cast<int>(i);
    }
    if (idCol < 0 || nameCol < 0 || typeCol < 0 || flagsCol < 0)
        throw ReadFailure("the catalog lacks its Id, Name, Type or Flags column");

    std::vector<CatalogRow> out;
    ForEachRow(t, [&](const std::vector<Cell>& c) {
        const Cell& id = c[idCol];
        const Cell& name = c[nameCol];
        const Cell& type = c[typeCol];
        const Cell& flags = c[flagsCol];
        if (!id.present || !name.present || !type.present) return;
        CatalogRow row;
        row.name.assign(reinterpret_cast<const char*>(name.data), name.size);
        row.page = Le32(id.data) & 0x00ffffffu;
        row.type = Le16(type.data) & 0x7f;
        row.flags = flags.present ? Le32(flags.data) : 0;
        out.push_back(std::move(row));
    });
    return out;
}

std::string JetFile::ListTables() {
    wire::Writer tables;
    std::uint32_t count = 0;
    const std::vector<Impl::CatalogRow> catalog = impl_->Catalog();
    std::map<std::uint32_t, std::string> userTables;  // page, name as UTF-8
    for (const auto& row : catalog) {
        if (row.type != MDB_TABLE || (row.flags & 0x80000002u)) continue;  // system or hidden
        tables.Bytes(row.name);
        tables.U32(row.page);
        userTables[row.page] = impl_->Text(Impl::StoredCell(row.name));
        ++count;
    }
    // Each attachment column's files, as a table of its own named after the
    // table and the column. A damaged directory of complex columns costs
    // these tables only, not the file's own.
    std::vector<std::pair<std::string, std::uint32_t>> attachments;
    try {
        attachments = impl_->AttachmentTables(catalog, userTables);
    } catch (const ReadFailure&) {
        attachments.clear();
    }
    for (const auto& [name, page] : attachments) {
        tables.Bytes(name);
        tables.U32(page);
        ++count;
    }
    wire::Writer out;
    out.U8(static_cast<std::uint8_t>(impl_->version));
    out.U16(impl_->mdb->f->code_page);
    out.U32(count);
    out.Raw(tables.str().data(), tables.str().size());
    return std::move(out.str());
}

std::string JetFile::ReadTable(unsigned long page) { return ReadTable(page, nullptr); }

std::string JetFile::ReadTable(unsigned long page,
                               const std::function<void(const std::string& part)>& sendPart) {
    TableDef t;
    impl_->Load(t, page, "table", true);
    // The values of complex columns live in tables of their own, read before
    // this table's rows occupy libmdb's page buffer.
    const Impl::ComplexValues complex = impl_->ComplexColumns(t);
    std::vector<std::string> indexNames;
    const std::map<unsigned, Impl::DefinitionFacts> facts = impl_->ColumnFacts(t, &indexNames);
    MdbTableDef* def = t.def;
    const unsigned columns = def->num_cols;

    wire::Writer out;
    out.U16(static_cast<std::uint16_t>(columns));
    std::vector<int> types(columns);
    std::vector<bool> calculated(columns, false);
    std::vector<const std::map<std::int32_t, std::string>*> complexOf(columns, nullptr);
    // An attachment value table (it has FileName and FileData): its
    // FileData goes as the file's own bytes.
    int fileData = -1;
    bool fileName = false;
    for (unsigned i = 0; i < columns; ++i) {
        const std::string n = Impl::NameOf(t, i);
        if (n == "FileData" && Impl::ColumnAt(t, i)->col_type == wire::kOle)
            fileData = static_cast<int>(i);
        if (n == "FileName") fileName = true;
    }
    if (!fileName) fileData = -1;
    for (unsigned i = 0; i < columns; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
        types[i] = col->col_type;
        if (types[i] == wire::kComplex) {
            auto found = complex.find(col->name);
            if (found != complex.end()) complexOf[i] = &found->second;
        }
        auto exact = facts.find(static_cast<unsigned>(col->col_num));
        calculated[i] = exact != facts.end() && exact->second.calculated;
        if (exact != facts.end() && !exact->second.name.empty())
            out.Bytes(exact->second.name);
        else
            out.Bytes(col->name, strnlen(col->name, sizeof col->name));
        out.U8(static_cast<std::uint8_t>(col->col_type));
        // libmdb 1.0 swaps a numeric column's precision and scale.
        out.U8(static_cast<std::uint8_t>(col->col_scale));
        out.U8(static_cast<std::uint8_t>(col->col_prec));
        out.U16(static_cast<std::uint16_t>(col->col_size));
    }

    wire::Writer indexes;
    std::uint16_t indexCount = 0;
    if (def->indices) {
        for (unsigned i = 0; i < def->indices->len; ++i) {
            auto* idx = static_cast<MdbIndex*>(g_ptr_array_index(def->indices, i));
            if (idx->num_keys == 0 || idx->num_keys > MDB_MAX_IDX_COLS) continue;
            bool keysValid = true;
            for (unsigned k = 0; k < idx->num_keys; ++k)
                if (idx->key_col_num[k] < 1 || static_cast<unsigned>(idx->key_col_num[k]) > columns)
                    keysValid = false;
            if (!keysValid) continue;
            if (def->indices->len == indexNames.size() && !indexNames[i].empty())
                indexes.Bytes(indexNames[i]);
            else
                indexes.Bytes(idx->name, strnlen(idx->name, sizeof idx->name));
            indexes.U8(idx->index_type);
            indexes.U8(idx->flags);
            indexes.U8(static_cast<std::uint8_t>(idx->num_keys));
            for (unsigned k = 0; k < idx->num_keys; ++k) {
                indexes.U16(static_cast<std::uint16_t>(idx->key_col_num[k] - 1));
                indexes.U8(idx->key_col_order[k] == MDB_DESC ? 1 : 0);
            }
            ++indexCount;
        }
    }
    out.U16(indexCount);
    out.Raw(indexes.str().data(), indexes.str().size());

    // The rows go in batches, each after a count patched in when the batch
    // is closed, so that the answer is built once rather than copied from a
    // buffer of its own. A batch of kPartBytes goes to the host at once (the
    // first one with the columns and indexes before it), and the buffer is
    // used again for the next.
    wire::Writer& rows = out;
    std::size_t batchAt = out.str().size();
    out.U32(0);
    std::uint32_t batchRows = 0;
    std::size_t sentBytes = 0;
    impl_->ForEachRow(t, [&](const std::vector<Cell>& cells) {
        for (unsigned c = 0; c < columns; ++c) {
            if (calculated[c]) {
                impl_->PutValue(rows, types[c], CalculatedValue(types[c], cells[c]), nullptr);
            } else if (static_cast<int>(c) == fileData && cells[c].present &&
                       cells[c].size >= kLongValueHeader) {
                rows.U8(1);
                rows.Bytes(Impl::FileBytes(impl_->LongValue(cells[c].data, cells[c].size)));
            } else
                impl_->PutValue(rows, types[c], cells[c], complexOf[c]);
        }
        ++batchRows;
        if (sentBytes + rows.str().size() > wire::kMaxPayload) throw ReadFailure("table too large");
        if (sendPart && rows.str().size() >= kPartBytes) {
            std::memcpy(&out.str()[batchAt], &batchRows, 4);
            sendPart(out.str());
            sentBytes += out.str().size();
            out.str().clear();
            batchAt = 0;
            out.U32(0);
            batchRows = 0;
        }
    });
    std::memcpy(&out.str()[batchAt], &batchRows, 4);
    return std::move(out.str());
}

}  // namespace ado::jet::reader
