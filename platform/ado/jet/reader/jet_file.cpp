#include "jet_file.h"

// libmdb's header wraps <glib.h> in extern "C", which C++ cannot compile;
// including glib first makes that inner include a no-op.
#include <glib.h>
#include <mdbtools.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "../jet_wire.h"

namespace ado::jet::reader {
namespace {

constexpr unsigned long kCatalogPage = 2;  // MSysObjects' definition
constexpr int kRowOffsetMask = 0x1fff;
constexpr int kRowDeleted = 0x4000;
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
            return 8;
        case wire::kGuid:
            return 16;
        case wire::kNumeric:
            return 17;
        default:
            return 0;
    }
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
    int rowCountOffset = 0;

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

    // Calls onRow(fields, count) for every live row, with each field's span
    // checked to lie within the page.
    template <class OnRow>
    void ForEachRow(TableDef& t, OnRow onRow) {
        MdbField fields[MDB_MAX_COLS];
        mdb_rewind_table(t.def);
        while (mdb_read_next_dpg(t.def)) {
            int rows = mdb_get_int16(mdb->pg_buf, rowCountOffset);
            if (rows < 0 || static_cast<std::size_t>(rows) > pageSize / 2) continue;
            for (int r = 0; r < rows; ++r) {
                int start = 0;
                size_t len = 0;
                if (mdb_find_row(mdb, r, &start, &len) != 0) continue;
                if (start & kRowDeleted) continue;
                start &= kRowOffsetMask;
                if (len == 0 || start + len > pageSize) continue;
                int n = mdb_crack_row(t.def, start, len, fields);
                if (n <= 0 || static_cast<unsigned>(n) > t.def->num_cols) continue;
                for (int i = 0; i < n; ++i) {
                    MdbField& f = fields[i];
                    if (f.is_null) continue;
                    if (f.siz < 0 || f.start < 0 ||
                        static_cast<std::size_t>(f.start) + f.siz > pageSize) {
                        f.is_null = 1;  // treated as missing rather than read out of bounds
                        f.siz = 0;
                    }
                }
                onRow(fields, n);
            }
        }
    }

    // The bytes of row `row` of the page already in alt_pg_buf, or false.
    bool AltRow(unsigned row, const unsigned char** data, std::size_t* size) {
        const unsigned char* pg = mdb->alt_pg_buf;
        if (pg[0] != 0x01) return false;  // not a data page
        unsigned rows = Le16(pg + rowCountOffset);
        if (row >= rows || rowCountOffset + 2 + 2 * (rows) > pageSize) return false;
        std::size_t start = Le16(pg + rowCountOffset + 2 + 2 * row) & kRowOffsetMask;
        std::size_t end =
            row == 0 ? pageSize : (Le16(pg + rowCountOffset + 2 * row) & kRowOffsetMask);
        if (start > end || end > pageSize) return false;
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
};

// True when the file begins like a Jet 3 or Jet 4 database; libmdb itself
// accepts an empty file.
static bool HasJetHeader(const std::string& path) {
    unsigned char head[wire::kJetHeaderSize] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return got == sizeof head && wire::IsJetHeader(head);
}

JetFile::JetFile(const std::string& path) : impl_(new Impl) {
    if (!HasJetHeader(path)) throw ReadFailure("not a Jet database");
    impl_->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!impl_->mdb) throw ReadFailure("not a Jet database");
    guint32 version = impl_->mdb->f->jet_version;
    if (version != MDB_VER_JET3 && version != MDB_VER_JET4)
        throw ReadFailure("unsupported Jet version " + std::to_string(version));
    impl_->pageSize = static_cast<std::size_t>(impl_->mdb->fmt->pg_size);
    impl_->rowCountOffset = impl_->mdb->fmt->row_count_offset;
    if (impl_->pageSize == 0 || impl_->pageSize > MDB_PGSIZE) throw ReadFailure("bad page size");
}

JetFile::~JetFile() {
    if (impl_->mdb) mdb_close(impl_->mdb);
}

std::string JetFile::ListTables() {
    TableDef t;
    impl_->Load(t, kCatalogPage, "MSysObjects", false);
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

    const unsigned char* pg = impl_->mdb->pg_buf;
    wire::Writer tables;
    std::uint32_t count = 0;
    impl_->ForEachRow(t, [&](MdbField* f, int n) {
        if (std::max({idCol, nameCol, typeCol, flagsCol}) >= n) return;
        const MdbField& id = f[idCol];
        const MdbField& name = f[nameCol];
        const MdbField& type = f[typeCol];
        const MdbField& flags = f[flagsCol];
        if (id.is_null || name.is_null || type.is_null || id.siz < 4 || type.siz < 2) return;
        std::uint32_t flagBits = (!flags.is_null && flags.siz >= 4) ? Le32(pg + flags.start) : 0;
        unsigned kind = Le16(pg + type.start) & 0x7f;
        if (kind != MDB_TABLE || (flagBits & 0x80000002u)) return;  // system or hidden
        tables.Bytes(pg + name.start, static_cast<std::size_t>(name.siz));
        tables.U32(Le32(pg + id.start) & 0x00ffffffu);
        ++count;
    });

    wire::Writer out;
    out.U8(impl_->mdb->f->jet_version == MDB_VER_JET4 ? 1 : 0);
    out.U16(impl_->mdb->f->code_page);
    out.U32(count);
    out.Raw(tables.str().data(), tables.str().size());
    return std::move(out.str());
}

std::string JetFile::ReadTable(unsigned long page) {
    TableDef t;
    impl_->Load(t, page, "table", true);
    MdbTableDef* def = t.def;
    const unsigned columns = def->num_cols;

    wire::Writer out;
    out.U16(static_cast<std::uint16_t>(columns));
    std::vector<int> types(columns);
    for (unsigned i = 0; i < columns; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
        types[i] = col->col_type;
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

    // The rows go straight after a count patched in at the end, so that the
    // answer is built once rather than copied from a buffer of its own.
    const std::size_t rowCountAt = out.str().size();
    out.U32(0);
    wire::Writer& rows = out;
    std::uint32_t rowCount = 0;
    impl_->ForEachRow(t, [&](MdbField* f, int n) {
        // Long values are followed through libmdb's second page buffer, so
        // the page the row lies in stays put while the row is written.
        const unsigned char* pg = impl_->mdb->pg_buf;
        for (unsigned c = 0; c < columns; ++c) {
            int type = types[c];
            if (static_cast<int>(c) >= n) {
                rows.U8(0);
                continue;
            }
            const MdbField& field = f[c];
            if (type == wire::kBool) {
                // A Yes/No value is its null bit; it is never NULL.
                rows.U8(1);
                std::uint8_t v = field.is_null ? 0 : 1;
                rows.Bytes(&v, 1);
                continue;
            }
            if (type == wire::kMemo || type == wire::kOle) {
                if (field.is_null || static_cast<std::size_t>(field.siz) < kLongValueHeader) {
                    rows.U8(0);
                } else {
                    rows.U8(1);
                    rows.Bytes(
                        impl_->LongValue(pg + field.start, static_cast<std::size_t>(field.siz)));
                }
                continue;
            }
            std::size_t width = FixedWidth(type);
            bool known = width != 0 || type == wire::kText || type == wire::kBinary;
            if (field.is_null || !known || static_cast<std::size_t>(field.siz) < width) {
                rows.U8(0);
                continue;
            }
            rows.U8(1);
            rows.Bytes(pg + field.start, width != 0 ? width : static_cast<std::size_t>(field.siz));
        }
        ++rowCount;
        if (rows.str().size() > wire::kMaxPayload) throw ReadFailure("table too large");
    });
    std::memcpy(&out.str()[rowCountAt], &rowCount, 4);
    return std::move(out.str());
}

}  // namespace ado::jet::reader
