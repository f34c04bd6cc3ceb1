// The "SQLOLEDB.1" provider for ".mdf" data files. Only the local SQLEXPRESS
// instance is served, without a server: a SQL Server data file named by
// "Initial File Name" is read, read-only, by the data file reader process
// (sqlserver/reader/) into the mirror the Jet files use (jet/mirror_session.h);
// a file that holds a SQLite database runs as the "SQLite" provider runs it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ado/database_file.h"
#include "ado/jet/mirror_session.h"
#include "ado/provider.h"
#include "ado/sqlite/sqlite_database.h"
#include "ado/sqlite/sqlite_session.h"
#include "com/ascii_text.h"
#include "com/com_error.h"

namespace ado::detail {
namespace {

const char* const kProviderName = "SQLOLEDB";

using com::ascii::EqualsIgnoreCase;

// True for a regular file whose first page is a data file's header page.
bool IsDataFile(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    unsigned char head[kFileHeaderSize];
    std::size_t got = 0;
    while (got < sizeof head) {
        ssize_t n = pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return FileKindOfHeader(head, got) == DatabaseFileKind::kSqlServer;
}

bool IsDataFileAt(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool dataFile = IsDataFile(fd);
    close(fd);
    return dataFile;
}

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
    RequireRegularFile(file, kProviderName);
    if (IsDataFileAt(file)) {
        return jet::OpenMirrorSession(
            file, jet::MirroredFormat{
                      kProviderName,
                      IsDataFile,
                      {"ovex-mdf-reader", "OVEX_MDF_READER", OVEX_MDF_READER_BUILD_PATH}});
    }
    try {
        return sqlite::MakeSqliteSession(
            sqlite::SqliteDatabase::OpenFile(file, mode == adModeRead, kProviderName));
    } catch (const com::_com_error& e) {
        const std::string description = e.Description();
        if (description.rfind("Unrecognized database format", 0) == 0) {
            throw com::_com_error(e.Error(), e.Source(),
                                  description +
                                      " It is neither a SQL Server data file nor a SQLite "
                                      "database.");
        }
        throw;
    }
}

}  // namespace ado::detail
