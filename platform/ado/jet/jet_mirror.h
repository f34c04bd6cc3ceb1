// The in-memory SQLite copy of the tables a Jet file's queries have named so
// far, built from the reader process's answers (jet_wire.h). Tables keep their
// names and their columns' names and case; each column is declared with a type
// that tells the result reader which kind of value it holds.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ado/jet/jet_values.h"
#include "com/variant.h"

struct sqlite3;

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

// Creates the table `name` in db from a 'T' answer, fills it and adds its
// indexes. Throws MalformedAnswer for an answer that does not parse and
// std::runtime_error when SQLite refuses; either way nothing of the table stays.
void ImportTable(sqlite3* db, const std::string& name, const std::string& payload,
                 const TextEncoding& encoding);

}  // namespace ado::jet
