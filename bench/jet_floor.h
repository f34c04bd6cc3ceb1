// The floor for reading Jet files: libmdb alone, reading every row of one
// table with its own column binding, and the measure of how much of a file a
// table occupies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovex_bench {

// Opens path with libmdb, reads its catalog and every row of table, closes.
// Returns the number of rows read; throws std::runtime_error when the file or
// the table cannot be read.
std::int64_t ReadJetTableWithLibmdb(const std::string& path, const std::string& table);

// The bytes of the file's pages that belong to table: its definition page and
// the data pages that name it as their owner.
std::int64_t JetTableBytes(const std::string& path, const std::string& table);

// The user tables of the file, as libmdb names them.
std::vector<std::string> JetUserTables(const std::string& path);

// The same for several tables; withLongValues adds every page of long values
// (memo and OLE) in the file, which name no owner (for reading every table).
std::int64_t JetTablesBytes(const std::string& path, const std::vector<std::string>& tables,
                            bool withLongValues);

}  // namespace ovex_bench
