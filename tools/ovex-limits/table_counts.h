// The tables of a database file and their row counts, for `ovex-limits tables`.
// SQLite files (.sqlite, .sqlite3, and .mdf data files, which hold a SQLite
// database here) are read directly with SQLite, opened read-only; Jet files
// (.mdb) through the Jet provider.
#pragma once

#include <string>
#include <vector>

namespace ovextool {

struct TableCount {
    std::string name;
    long long rows;
};

// Throws ToolError when the file cannot be opened or read.
std::vector<TableCount> CountTables(const std::string& path);

}  // namespace ovextool
