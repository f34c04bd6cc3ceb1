// The "SQLOLEDB.1" provider for ".mdf" data files. Only the local SQLEXPRESS
// instance is served, by the embedded engine: the data file named by
// "Initial File Name" holds a SQLite database and runs the same Jet SQL
// translation, read-only guard and error mapping as the "SQLite" provider.
#include "ado/provider.h"
#include "ado/sqlite/sqlite_database.h"
#include "ado/sqlite/sqlite_session.h"
#include "com/ascii_text.h"
#include "com/com_error.h"

namespace ado::detail {
namespace {

const char* const kProviderName = "SQLOLEDB";

using com::ascii::EqualsIgnoreCase;

bool IsLocalInstance(const std::string& server) {
    for (const char* local : {".\\SQLEXPRESS", "(local)\\SQLEXPRESS", "localhost\\SQLEXPRESS"}) {
        if (EqualsIgnoreCase(server, local)) return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<Session> OpenSqlServerSession(const ConnectionText& text, ConnectModeEnum mode) {
    const std::string server = text.Get("Data Source");
    if (!IsLocalInstance(server)) {
        throw com::_com_error(com::E_FAIL, kProviderName,
                              "SQL Server does not exist or access denied. (Data Source '" +
                                  server + "': only the local SQLEXPRESS instance is served.)");
    }
    // The login is the process user; no user name or password is read or kept.
    const std::string security = text.Get("Integrated Security");
    if (!EqualsIgnoreCase(security, "SSPI") && !EqualsIgnoreCase(security, "true") &&
        !EqualsIgnoreCase(security, "yes")) {
        throw com::_com_error(com::E_FAIL, kProviderName,
                              "Login failed: only integrated security (the process user) is "
                              "supported.");
    }
    const std::string file = text.Get("Initial File Name");
    if (file.empty()) {
        throw com::_com_error(com::E_FAIL, kProviderName,
                              "Cannot open a database: no data file was named by "
                              "Initial File Name.");
    }
    try {
        return sqlite::MakeSqliteSession(
            sqlite::SqliteDatabase::OpenFile(file, mode == adModeRead, kProviderName));
    } catch (const com::_com_error& e) {
        const std::string description = e.Description();
        if (description.rfind("Unrecognized database format", 0) == 0) {
            throw com::_com_error(e.Error(), e.Source(),
                                  description +
                                      " Only data files of the embedded engine are served "
                                      "here; SQL Server's own data files need a SQL Server.");
        }
        throw;
    }
}

}  // namespace ado::detail
