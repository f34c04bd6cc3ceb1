// A provider session over one SqliteDatabase, for every provider whose data
// ends up in a SQLite handle.
#pragma once

#include <memory>

#include "ado/provider.h"
#include "ado/sqlite/sqlite_database.h"

namespace ado::sqlite {

// The session owns db. Execute translates and runs one Jet SQL statement;
// transactions nest as savepoints; a request reads one snapshot of the
// file (SqliteDatabase::BeginRequest); UpdateRow writes through the handle.
std::unique_ptr<detail::Session> MakeSqliteSession(std::unique_ptr<SqliteDatabase> db);

}  // namespace ado::sqlite
