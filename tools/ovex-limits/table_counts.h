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

// The first of tables that the file at path lacks or cannot be read from, as
// a text saying why (the database's own words kept); empty when every one can
// be read. For telling a user why a request on those tables failed when the
// library only answered with a status.
std::string FirstUnreadableTable(const std::string& path, const std::vector<std::string>& tables);

}  // namespace ovextool
