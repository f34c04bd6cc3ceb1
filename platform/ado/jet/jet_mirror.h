// The in-memory SQLite copy of the tables a Jet file's queries have named so
// far, built from the reader process's answers (jet_wire.h). Tables keep their
// names and their columns' names and case; each column is declared with a type
// that tells the result reader which kind of value it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ado/jet/jet_values.h"
#include "ado/jet/jet_wire.h"
#include "com/variant.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ado::jet {

// A reader answer that does not parse.
class MalformedAnswer : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct CatalogTable {
    std::string name;  // UTF-8, as the file spells it
    std::uint32_t page = 0;
};

struct FileCatalog {
    TextEncoding encoding;
    std::vector<CatalogTable> tables;
    // The table of that name, ignoring case (ASCII and Latin-1 letters); null if none.
    const CatalogTable* Find(const std::string& name) const;
};

// Parses the 'L' answer. Throws MalformedAnswer.
FileCatalog ParseCatalog(const std::string& payload);

// The declared type a Jet column gets in the mirror, e.g. "DATETIME", "CURRENCY":
// the SQLite execution layer (ado/sqlite/sqlite_database.h) reads each column's
// values back as the kind its declared type names. Text columns also carry
// the collation of ado/text_collation.h, so they compare as Jet compares them.
std::string DeclaredType(int jetType, int precision, int scale);

// Copies one table into db from a 'T' answer taken part by part as the reader
// sends it, so that neither the whole answer nor a second copy of the table
// is ever held: the first part creates the table, each part's rows are
// inserted as it comes, and Finish adds the indexes. Add and Finish throw
// MalformedAnswer for an answer that does not parse and std::runtime_error
// when SQLite refuses. Nothing of the table stays unless Finish returns.
class TableImport {
  public:
    TableImport(sqlite3* db, std::string name, const TextEncoding& encoding);
    ~TableImport();
    TableImport(const TableImport&) = delete;
    TableImport& operator=(const TableImport&) = delete;

    // The next part of the answer (the first one begins with the columns).
    void Add(const char* data, std::size_t size);
    void Finish();

  private:
    struct Index {
        std::string name;
        bool unique = false;
        std::vector<std::pair<int, bool>> keys;  // column, descending
    };
    struct Column {
        std::string name;
        int type = 0;
        int precision = 0;
        int scale = 0;
    };
    void Begin(wire::Reader& r);
    void AddRows(wire::Reader& r);

    sqlite3* db_;
    std::string name_;
    TextEncoding encoding_;
    std::vector<Column> columns_;
    std::vector<Index> indexes_;
    std::vector<std::string> scratch_;  // per column: a value decoded for binding
    sqlite3_stmt* insert_ = nullptr;
    bool begun_ = false;  // the savepoint is open
    bool done_ = false;
};

// The whole of a 'T' answer at once, as TableImport takes it.
void ImportTable(sqlite3* db, const std::string& name, const std::string& payload,
                 const TextEncoding& encoding);

}  // namespace ado::jet
