// Runs one SQLite statement on the mirror and returns its whole result, each
// value of the kind its column's declared type names (see jet_mirror.h).
#pragma once

#include <memory>
#include <string>

#include "ado/provider.h"

struct sqlite3;

namespace ado::jet {

// SQLite's refusal of a statement: its result code and message.
struct StatementFailure {
    int code;
    std::string message;
};

// Prepares and steps sql. Refuses statements that would change the mirror
// (the file is read-only) with code SQLITE_READONLY. Throws StatementFailure.
std::shared_ptr<detail::ResultSet> RunStatement(sqlite3* db, const std::string& sql);

}  // namespace ado::jet
