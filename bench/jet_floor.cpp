// libmdb's own table reading. <glib.h> must come before mdbtools.h, which
// includes it inside extern "C".
#include "jet_floor.h"

#include <glib.h>
// clang-format off
#include <mdbtools.h>
// clang-format on

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace ovex_bench {
namespace {

// These deleters let the functions below throw at any point without leaving a handle or a table
// definition behind.
struct HandleCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableFreer {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using Handle = std::unique_ptr<MdbHandle, HandleCloser>;
using Table = std::unique_ptr<MdbTableDef, TableFreer>;

Handle Open(const std::string& path) {
    // Owned before the catalog is read, so a failure there closes the file as well.
    Handle mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!mdb) throw std::runtime_error("libmdb cannot open " + path);
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) {
        throw std::runtime_error("libmdb cannot read the catalog of " + path);
    }
    return mdb;
}

Table OpenTable(MdbHandle* mdb, const std::string& name) {
    // libmdb takes the name as a non-const pointer, hence the writable copy.
    std::string copy = name;
    Table table(mdb_read_table_by_name(mdb, &copy[0], MDB_TABLE));
    if (!table) throw std::runtime_error("libmdb finds no table " + name);
    return table;
}

}  // namespace

std::int64_t ReadJetTableWithLibmdb(const std::string& path, const std::string& table) {
    Handle mdb = Open(path);
    // Declared after the handle and so destroyed before it, as the definition refers to its
    // handle.
    Table t = OpenTable(mdb.get(), table);
    mdb_read_columns(t.get());
    mdb_rewind_table(t.get());
    const unsigned columns = t->num_cols;
    // Every column gets a buffer of MDB_BIND_SIZE. libmdb keeps the raw pointers, so neither
    // vector may be resized once binding has begun.
    std::vector<std::vector<char>> values(columns, std::vector<char>(MDB_BIND_SIZE));
    std::vector<int> lengths(columns);
    for (unsigned c = 0; c < columns; ++c) {
        // libmdb counts bound columns from 1.
        mdb_bind_column(t.get(), static_cast<int>(c + 1), values[c].data(), &lengths[c]);
    }
    std::int64_t rows = 0;
    while (mdb_fetch_row(t.get())) ++rows;
    return rows;
}

std::vector<std::string> JetUserTables(const std::string& path) {
    Handle mdb = Open(path);
    std::vector<std::string> names;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            names.emplace_back(entry->object_name);
    }
    return names;
}

std::int64_t JetTablesBytes(const std::string& path, const std::vector<std::string>& tables,
                            bool withLongValues) {
    // A set, so a table listed twice adds its definition page once.
    std::set<std::uint32_t> definitionPages;
    std::size_t pageSize = 0;
    {
        // libmdb is needed only for the page numbers and the page size. Both are copied out before
        // the block closes its handle, and the file is then read as plain pages.
        Handle mdb = Open(path);
        for (const std::string& name : tables) {
            Table t = OpenTable(mdb.get(), name);
            definitionPages.insert(static_cast<std::uint32_t>(t->entry->table_pg));
        }
        pageSize = static_cast<std::size_t>(mdb->fmt->pg_size);
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::vector<unsigned char> page(pageSize);
    std::int64_t pages = 0;
    // A page's number is its position in the file, counted from 0. Reading ends at the first
    // incomplete page, which is not counted.
    for (std::uint32_t number = 0; std::fread(page.data(), 1, pageSize, file.get()) == pageSize;
         ++number) {
        // The owner is stored least significant byte first: 2A 01 00 00 is page 298.
        const std::uint32_t owner =
            page[4] | page[5] << 8 | page[6] << 16 | static_cast<std::uint32_t>(page[7]) << 24;
        const bool data = page[0] == 0x01;
        // A page of long values holds the letters LVAL where other data pages hold their owner.
        const bool longValues = data && std::memcmp(&page[4], "LVAL", 4) == 0;
        // One condition for all the cases, so a page that meets several still counts once.
        if (definitionPages.count(number) || (data && definitionPages.count(owner)) ||
            (withLongValues && longValues))
            ++pages;
    }
    return pages * static_cast<std::int64_t>(pageSize);
}

std::int64_t JetTableBytes(const std::string& path, const std::string& table) {
    return JetTablesBytes(path, {table}, false);
}

}  // namespace ovex_bench
