// A database file of any kind the providers read, opened read-only through
// the data-access layer, with the user tables it holds. The provider is the
// one the file's first bytes call for, whatever its name says, so a renamed
// file or one without an extension is still read by the right reader. The
// tool's own use of the platform layer: the request facade offers no catalog.
#pragma once

#include <string>
#include <vector>

#include "ado/ado.h"
#include "ado/database_file.h"

namespace ovextool {

class DatabaseSource {
  public:
    // Opens path read-only. Throws ToolError with the provider's text, or
    // saying what the file is not when no provider reads it.
    explicit DatabaseSource(const std::string& path);
    ~DatabaseSource();
    DatabaseSource(const DatabaseSource&) = delete;
    DatabaseSource& operator=(const DatabaseSource&) = delete;

    ado::DatabaseFileKind kind() const { return kind_; }
    // The file's user tables, by name, in the order the database lists them.
    std::vector<std::string> UserTables();
    // All rows of one table. Throws ToolError.
    ado::_RecordsetPtr ReadTable(const std::string& table);
    long long CountRows(const std::string& table);

  private:
    std::string path_;
    ado::DatabaseFileKind kind_;
    ado::_ConnectionPtr connection_;
};

// The provider's own text of a failure (its description, else the code's).
std::string Describe(const com::_com_error& e);

}  // namespace ovextool
