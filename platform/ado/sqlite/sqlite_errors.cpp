// The one place where SQLite failures become result codes.
#include <sqlite3.h>

#include "ado/sqlite/sqlite_database.h"

namespace ado::sqlite {
namespace {

// Case-sensitive match anywhere in the text, so the fragments passed in must be spelled exactly as
// SQLite words its messages.
bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// Returns the error object without throwing it; raising it is left to the caller.
com::_com_error MapSqliteError(int rc, const std::string& message,
                               const std::string& providerName) {
    // Stays in force for a SQLITE_ERROR whose message matches none of the fragments below.
    com::HRESULT hr = com::E_FAIL;
    std::string description = message;
    // The low byte is the primary result code, so extended codes fall in with their family:
    // SQLITE_CONSTRAINT_UNIQUE, 2067, gives 19, SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
        case SQLITE_ERROR:
            // SQLITE_ERROR covers many failures under one code, so only the message tells them
            // apart; the first match wins.
            if (Contains(message, "no such table")) {
                hr = com::DB_E_NOTABLE;
            } else if (Contains(message, "no such column")) {
                hr = com::DB_E_BADCOLUMNID;
            } else if (Contains(message, "syntax error") || Contains(message, "incomplete input") ||
                       Contains(message, "unrecognized token") ||
                       Contains(message, "no such function") ||
                       Contains(message, "wrong number of arguments") ||
                       Contains(message, "ambiguous column name") ||
                       Contains(message, "misuse of aggregate")) {
                hr = com::DB_E_ERRORSINCOMMAND;
            }
            break;
        case SQLITE_AUTH:
        case SQLITE_READONLY:
            hr = com::DB_SEC_E_PERMISSIONDENIED;
            // SQLite's own message is kept in the parentheses.
            description = "Cannot update. Database or object is read-only. (" + message + ")";
            break;
        case SQLITE_CONSTRAINT:
            hr = com::DB_E_INTEGRITYVIOLATION;
            break;
        case SQLITE_NOMEM:
            hr = com::E_OUTOFMEMORY;
            break;
        case SQLITE_RANGE:
            hr = com::DB_E_BADCOLUMNID;
            break;
        default:
            hr = com::E_FAIL;
            break;
    }
    return com::_com_error(hr, providerName, description);
}

}  // namespace ado::sqlite
