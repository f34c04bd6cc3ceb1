// The tables of a database file and their row counts, for `ovex-limits tables`:
// any file a provider reads (Jet, ACE, SQLite, SQL Server data file), picked
// by its first bytes and opened read-only.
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
