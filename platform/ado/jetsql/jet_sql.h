// Translation of the Jet SQL dialect into SQLite's, run on every Execute of the
// SQLite-based providers.
//
// Dates are stored as canonical text, 'YYYY-MM-DD', or 'YYYY-MM-DD HH:MM:SS'
// when the time is not midnight; a date literal becomes the same text, so that
// text comparison orders dates as Jet does.
#pragma once

#include <string>

namespace ado::jetsql {

// Translates one statement. Throws com::_com_error(DB_E_ERRORSINCOMMAND) with a
// description for a syntax error: an invalid date literal, an unterminated
// literal or name, an unknown DatePart interval, or a second statement after ";".
std::string TranslateToSqlite(const std::string& jetSql);

}  // namespace ado::jetsql

struct sqlite3;

namespace ado::jetsql {

// Registers on a SQLite handle the SQL functions that translated texts call
// (for instance the DatePart implementation). Every SQLite-based provider calls
// it once for each handle it opens. Returns a SQLite result code.
int RegisterJetFunctions(sqlite3* db);

}  // namespace ado::jetsql
