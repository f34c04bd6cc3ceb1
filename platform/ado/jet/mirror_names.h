// The names a file's tables have in the mirror. SQLite keeps every table name
// that begins with "sqlite_" (in any case) for itself: a table of the file so
// named cannot be created under its own name, and "sqlite_master" would even
// be answered with the mirror's own schema. Such a table lives in the mirror
// under its name with one blank in front (no Jet name begins with a blank),
// and each statement is rewritten to name it so before it runs.
#pragma once

#include <string>
#include <vector>

namespace ado::jet {

// True for a name that SQLite keeps for itself ("sqlite_" and any case).
bool IsReservedBySqlite(const std::string& name);

// The table's name in the mirror: its own, or for a reserved one the name
// with a blank in front.
std::string MirrorTableName(const std::string& fileName);

// The file's name of a table the mirror calls mirrorName (the inverse).
std::string FileTableName(const std::string& mirrorName);

// sqliteSql with every name (bare, or between double quotes, brackets or
// backquotes) equal, ignoring ASCII case, to one of reserved (the file's
// spelling of its reserved table names) written as that table's mirror name
// between double quotes. Literals and comments are left as they are. A
// column that shares its name with such a table is renamed too; the mirror
// holds no column of that name, so such a statement fails rather than read
// another value.
std::string NameReservedTables(const std::string& sqliteSql,
                               const std::vector<std::string>& reserved);

}  // namespace ado::jet
