// SqliteDatabase: opening, the read-only guard, statement execution into whole
// results, savepoint transactions and requests. Writing rows back lives in
// sqlite_write_back.cpp.
#include "ado/sqlite/sqlite_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "ado/database_file.h"
#include "ado/jetsql/jet_sql.h"
#include "com/ascii_text.h"

namespace ado::sqlite {
namespace {

constexpr int kBusyTimeoutMs = 1000;
constexpr const char* kPageCachePragma = "PRAGMA cache_size=-32768";  // KiB: 32 MB
constexpr com::VARTYPE kBytes = com::VT_ARRAY | com::VT_UI1;

// How the stored values of a column are turned into variants.
enum class ColumnKind { Plain, Bool, Date, Currency, Decimal, Byte, Short, Single };

std::string Upper(const char* text) {
    std::string s = text != nullptr ? text : "";
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

ColumnKind KindOfDeclaredType(const std::string& t, com::VARTYPE* declared) {
    struct Rule {
        const char* part;
        ColumnKind kind;
        com::VARTYPE vt;
    };
    static const Rule kRules[] = {
        {"BOOL", ColumnKind::Bool, com::VT_BOOL},
        {"YESNO", ColumnKind::Bool, com::VT_BOOL},
        {"BIT", ColumnKind::Bool, com::VT_BOOL},
        {"DATE", ColumnKind::Date, com::VT_DATE},
        {"TIME", ColumnKind::Date, com::VT_DATE},
        {"CURRENCY", ColumnKind::Currency, com::VT_CY},
        {"MONEY", ColumnKind::Currency, com::VT_CY},
        {"DECIMAL", ColumnKind::Decimal, com::VT_DECIMAL},
        {"NUMERIC", ColumnKind::Decimal, com::VT_DECIMAL},
        {"TINYINT", ColumnKind::Byte, com::VT_UI1},
        {"BYTE", ColumnKind::Byte, com::VT_UI1},
        {"SMALLINT", ColumnKind::Short, com::VT_I2},
        {"SHORT", ColumnKind::Short, com::VT_I2},
        {"SINGLE", ColumnKind::Single, com::VT_R4},
        {"FLOAT4", ColumnKind::Single, com::VT_R4},
    };
    for (const Rule& rule : kRules) {
        if (Has(t, rule.part)) {
            *declared = rule.vt;
            return rule.kind;
        }
    }
    // SQLite's own affinity rules, for the declared kind only.
    if (t.empty()) {
        *declared = com::VT_EMPTY;
    } else if (Has(t, "INT")) {
        *declared = com::VT_I4;
    } else if (Has(t, "CHAR") || Has(t, "CLOB") || Has(t, "TEXT")) {
        *declared = com::VT_BSTR;
    } else if (Has(t, "BLOB") || Has(t, "BINARY")) {
        *declared = kBytes;
    } else if (Has(t, "REAL") || Has(t, "FLOA") || Has(t, "DOUB")) {
        *declared = com::VT_R8;
    } else {
        *declared = com::VT_EMPTY;
    }
    return ColumnKind::Plain;
}

com::_variant_t PlainValue(sqlite3_stmt* stmt, int column, int type) {
    switch (type) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 n = sqlite3_column_int64(stmt, column);
            if (n >= std::numeric_limits<std::int32_t>::min() &&
                n <= std::numeric_limits<std::int32_t>::max()) {
                return com::_variant_t(static_cast<std::int32_t>(n));
            }
            return com::_variant_t(static_cast<std::int64_t>(n));
        }
        case SQLITE_FLOAT:
            return com::_variant_t(sqlite3_column_double(stmt, column));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            if (text == nullptr) throw std::bad_alloc();
            return com::_variant_t(
                std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
            const int size = sqlite3_column_bytes(stmt, column);
            return com::_variant_t::FromBytes(std::vector<std::uint8_t>(data, data + size));
        }
        default:
            return com::_variant_t::Null();
    }
}

// The value converted to target, or the plain value when it does not convert.
com::_variant_t Converted(com::_variant_t plain, com::VARTYPE target) {
    com::_variant_t out;
    if (com::SUCCEEDED(plain.ChangeTypeTo(target, out))) return out;
    return plain;
}

com::_variant_t CellValue(sqlite3_stmt* stmt, int column, ColumnKind kind) {
    const int type = sqlite3_column_type(stmt, column);
    if (type == SQLITE_NULL) return com::_variant_t::Null();
    const bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    switch (kind) {
        case ColumnKind::Plain:
            break;
        case ColumnKind::Bool:
            if (number) return com::_variant_t(sqlite3_column_double(stmt, column) != 0);
            break;
        case ColumnKind::Date:
            if (type == SQLITE_TEXT) {
                com::DATE date = 0;
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
                const std::string s(text,
                                    static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
                if (com::DateFromCanonicalText(s, &date)) return com::_variant_t::FromDate(date);
                return com::_variant_t(s);
            }
            if (number) return Converted(PlainValue(stmt, column, type), com::VT_DATE);
            break;
        case ColumnKind::Currency:
            if (type != SQLITE_BLOB) return Converted(PlainValue(stmt, column, type), com::VT_CY);
            break;
        case ColumnKind::Decimal:
            if (type != SQLITE_BLOB) {
                return Converted(PlainValue(stmt, column, type), com::VT_DECIMAL);
            }
            break;
        case ColumnKind::Byte:
            if (type == SQLITE_INTEGER) {
                const sqlite3_int64 n = sqlite3_column_int64(stmt, column);
                if (n >= 0 && n <= 255) return com::_variant_t(static_cast<std::uint8_t>(n));
            }
            break;
        case ColumnKind::Short:
            if (type == SQLITE_INTEGER) {
                const sqlite3_int64 n = sqlite3_column_int64(stmt, column);
                if (n >= std::numeric_limits<std::int16_t>::min() &&
                    n <= std::numeric_limits<std::int16_t>::max()) {
                    return com::_variant_t(static_cast<std::int16_t>(n));
                }
            }
            break;
        case ColumnKind::Single:
            if (number) {
                return com::_variant_t(static_cast<float>(sqlite3_column_double(stmt, column)));
            }
            break;
    }
    return PlainValue(stmt, column, type);
}

// Writes a value that is not a plain number or text (a kind chosen by the
// declared type, or bytes) into cell: a fixed-size number in the cell itself,
// anything else as a variant; NULL when it is none. Kept out of the loop over
// cells, which meets it seldom.
[[gnu::noinline]] void FillVariantCell(detail::ResultSet& result, detail::Cell& cell,
                                       sqlite3_stmt* stmt, int column, ColumnKind kind) {
    cell.kind = detail::Cell::kNull;
    cell.integer = 0;
    result.Keep(cell, CellValue(stmt, column, kind));
}

// Writes the value of column into cell. Numbers and texts of plain columns,
// most of what a result holds, are kept as they are; NULL is the same in
// every column; the other kinds go through CellValue.
inline void FillCell(detail::ResultSet& result, detail::Cell& cell, sqlite3_stmt* stmt, int column,
                     ColumnKind kind) {
    // One call for the column's value, then plain reads of it: each
    // sqlite3_column_* call checks the statement and its errors again. The
    // value is read on the handle's one thread, before the next step.
    sqlite3_value* value = sqlite3_column_value(stmt, column);
    const int type = sqlite3_value_type(value);
    cell.length = 0;
    if (type == SQLITE_NULL) {
        cell.kind = detail::Cell::kNull;
        cell.integer = 0;
        return;
    }
    if (kind == ColumnKind::Plain) {
        if (type == SQLITE_FLOAT) {
            cell.kind = detail::Cell::kDouble;
            cell.real = sqlite3_value_double(value);
            return;
        }
        if (type == SQLITE_INTEGER) {
            const sqlite3_int64 n = sqlite3_value_int64(value);
            cell.kind = n >= std::numeric_limits<std::int32_t>::min() &&
                                n <= std::numeric_limits<std::int32_t>::max()
                            ? detail::Cell::kInt32
                            : detail::Cell::kInt64;
            cell.integer = n;
            return;
        }
        if (type == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            // Only a failed allocation gives no text for a text value.
            if (text == nullptr) throw std::bad_alloc();
            const auto length = static_cast<std::size_t>(sqlite3_value_bytes(value));
            cell.text = result.texts.Keep(text, length);
            cell.length = static_cast<std::uint32_t>(length);
            cell.kind = detail::Cell::kText;
            return;
        }
    }
    FillVariantCell(result, cell, stmt, column, kind);
}

// Writes a row whose cells end in the next chunk of the result's cells: the
// got cells at cells, then the rest as further runs. Out of the loop over
// rows, which meets it once a chunk.
[[gnu::noinline]] void FillRowAcrossChunks(detail::ResultSet& result, detail::Cell* cells,
                                           std::size_t got, sqlite3_stmt* stmt, int first,
                                           const int* kinds, int width) {
    int c = 0;
    for (;;) {
        for (std::size_t i = 0; i < got; ++i, ++c) {
            FillCell(result, cells[i], stmt, c + first, static_cast<ColumnKind>(kinds[c]));
        }
        if (c == width) return;
        cells = result.cells.Append(static_cast<std::size_t>(width - c), &got);
    }
}

// Keeps writes, ATTACH and extension loading away from a guarded handle.
int Authorize(void* self, int action, const char*, const char* arg2, const char*, const char*) {
    const auto* db = static_cast<const SqliteDatabase*>(self);
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            // arg2 is the function's name.
            return arg2 != nullptr && sqlite3_stricmp(arg2, "load_extension") == 0 ? SQLITE_DENY
                                                                                   : SQLITE_OK;
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
            return SQLITE_DENY;
        default:
            return db->WritesAllowed() ? SQLITE_OK : SQLITE_DENY;
    }
}

bool StartsWithIgnoreCase(const std::string& text, const char* prefix) {
    return sqlite3_strnicmp(text.c_str(), prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

[[noreturn]] void OpenFailure(const std::string& provider, const std::string& description) {
    throw com::_com_error(com::E_FAIL, provider, description);
}

enum class HeaderCheck { kSqlite, kForeign, kNotRegular, kUnreadable };

// Whether the file starts with the 16-byte SQLite header. SQLite itself would
// take an empty file for an empty database, which is never what a caller means.
// The open does not wait and nothing is read from anything but a regular file:
// a FIFO or a device would hold the open or the read for good. kUnreadable
// leaves errno as the failed open set it.
HeaderCheck CheckSqliteHeader(const std::string& path) {
    static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                     'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return HeaderCheck::kUnreadable;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return HeaderCheck::kNotRegular;
    }
    char header[16];
    std::size_t got = 0;
    while (got < sizeof header) {
        const ssize_t n = ::pread(fd, header + got, sizeof header - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == sizeof header && std::memcmp(header, kHeader, sizeof header) == 0
               ? HeaderCheck::kSqlite
               : HeaderCheck::kForeign;
}

// True when SQLite refuses name for its length: the pager wants the full path
// (links resolved) and the longest suffix of a companion file ("-journal") to
// fit in the VFS's path buffer. *length and *most tell the figures.
bool PathTooLongForSqlite(const std::string& name, std::size_t* length, std::size_t* most) {
    constexpr std::size_t kCompanionSuffix = 8;
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr || vfs->mxPathname <= static_cast<int>(kCompanionSuffix)) return false;
    std::string full = name;
    if (char* real = ::realpath(name.c_str(), nullptr)) {
        full = real;
        std::free(real);
    }
    *length = full.size();
    *most = static_cast<std::size_t>(vfs->mxPathname) - kCompanionSuffix;
    return *length > *most;
}

}  // namespace

SqliteDatabase::SqliteDatabase(sqlite3* db, std::string providerName, bool writesAllowed)
    : db_(db), provider_(std::move(providerName)), writesAllowed_(writesAllowed) {}

std::unique_ptr<SqliteDatabase> SqliteDatabase::Adopt(sqlite3* db, const std::string& providerName,
                                                      bool writesAllowed) {
    std::unique_ptr<SqliteDatabase> database;
    try {
        database.reset(new SqliteDatabase(db, providerName, writesAllowed));
    } catch (...) {
        // Not the database's yet.
        sqlite3_close_v2(db);
        throw;
    }
    // From here the database closes the handle, Configure's own failures included.
    database->Configure();
    return database;
}

void SqliteDatabase::Configure() {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_set_authorizer(db_, Authorize, this);
    const int rc = ado::jetsql::RegisterJetFunctions(db_);
    if (rc != SQLITE_OK) {
        const com::_com_error error = MapSqliteError(rc, sqlite3_errstr(rc), provider_);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw error;
    }
}

bool SqliteDatabase::FileStamp::operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified[0] == other.modified[0] && modified[1] == other.modified[1] &&
           changed[0] == other.changed[0] && changed[1] == other.changed[1];
}

bool SqliteDatabase::StampFile(const std::string& path, FileStamp* stamp) {
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    stamp->device = static_cast<std::uint64_t>(info.st_dev);
    stamp->inode = static_cast<std::uint64_t>(info.st_ino);
    stamp->size = static_cast<std::int64_t>(info.st_size);
    stamp->modified[0] = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    stamp->modified[1] = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    stamp->changed[0] = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    stamp->changed[1] = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return true;
}

sqlite3* SqliteDatabase::OpenCheckedFile(const std::string& path, bool readOnly,
                                         const std::string& providerName, int busyTimeoutMs,
                                         FileStamp* stamp) {
    RequireRegularFile(path, providerName);
    if (!StampFile(path, stamp)) OpenFailure(providerName, "Could not find file '" + path + "'.");
    switch (CheckSqliteHeader(path)) {
        case HeaderCheck::kSqlite:
            break;
        case HeaderCheck::kUnreadable:
            OpenFailure(providerName,
                        "Could not open file '" + path + "': " + std::strerror(errno) + ".");
        case HeaderCheck::kNotRegular:
            OpenFailure(providerName, "Could not open file '" + path + "': not a regular file.");
        case HeaderCheck::kForeign:
            OpenFailure(providerName, "Unrecognized database format '" + path + "'.");
    }
    // SQLite reads a name starting with "file:" as a URI whose options could
    // change how the file is opened; a leading "./" keeps it a plain name.
    const std::string name = StartsWithIgnoreCase(path, "file:") ? "./" + path : path;
    // A file handle belongs to one connection, used by one thread at a time,
    // so SQLite's own locking around every call is left out.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        std::size_t length = 0, most = 0;
        if ((rc & 0xff) == SQLITE_CANTOPEN && PathTooLongForSqlite(name, &length, &most)) {
            message = "Could not open file '" + path + "': the path is too long (" +
                      std::to_string(length) + " characters with its folders; SQLite opens " +
                      std::to_string(most) + " at most).";
        }
        OpenFailure(providerName, message);
    }
    // A mask query walks many rows of a large table; with SQLite's default
    // 2 MB page cache every walk reads its pages from the file again. Pages
    // are cached only as they are read, so a small database costs no more.
    sqlite3_exec(db, kPageCachePragma, nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // Reading the schema proves the format and meets a lock now rather than at
    // the first query.
    sqlite3_stmt* probe = nullptr;
    int probeRc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &probe, nullptr);
    if (probeRc == SQLITE_OK) probeRc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if (probeRc != SQLITE_ROW) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        if ((probeRc & 0xff) == SQLITE_NOTADB || (probeRc & 0xff) == SQLITE_CORRUPT) {
            OpenFailure(providerName, "Unrecognized database format '" + path + "'.");
        }
        OpenFailure(providerName, message);
    }
    return db;
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::OpenFile(const std::string& path, bool readOnly,
                                                         const std::string& providerName) {
    FileStamp stamp;
    // A first open meets a lock at once, so that the host hears of it.
    sqlite3* db = OpenCheckedFile(path, readOnly, providerName, 0, &stamp);
    std::unique_ptr<SqliteDatabase> database = Adopt(db, providerName, !readOnly);
    database->path_ = path;
    database->readOnlyFile_ = readOnly;
    database->stamp_ = stamp;
    return database;
}

void SqliteDatabase::Reopen() {
    FileStamp stamp;
    // Within a session a lock is most likely a writer's commit: wait for it
    // as every statement does.
    sqlite3* fresh = OpenCheckedFile(path_, readOnlyFile_, provider_, kBusyTimeoutMs, &stamp);
    ClearStatements();
    ClearSavepointStatements();
    sqlite3_close_v2(db_);
    db_ = fresh;
    stamp_ = stamp;
    Configure();
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::OpenMemory(const std::string& providerName) {
    sqlite3* db = nullptr;
    // Like a file handle, a mirror belongs to one session, used by one thread
    // at a time: SQLite's own locking around every call is left out.
    const int rc = sqlite3_open_v2(
        ":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        throw MapSqliteError(rc, sqlite3_errstr(rc), providerName);
    }
    return Adopt(db, providerName, true);
}

SqliteDatabase::~SqliteDatabase() { Close(); }

void SqliteDatabase::ClearStatements() {
    FinishLiveResults();
    statements_.ForEach([](Statement& statement) { sqlite3_finalize(statement.stmt); });
    statements_.Clear();
    FinalizeHelpers();
    ++statementsDropped_;
}

void SqliteDatabase::FinalizeHelpers() {
    sqlite3_finalize(realReader_);
    realReader_ = nullptr;
    sqlite3_finalize(indexCheck_);
    indexCheck_ = nullptr;
}

void SqliteDatabase::Close() {
    if (db_ == nullptr) return;
    // The recordsets of a closed connection read nothing more: their rows are
    // not captured.
    DropLiveResults();
    ClearStatements();
    ClearSavepointStatements();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    savepoints_ = 0;
    requestLevel_ = 0;
    oneStatementRequest_ = false;
    requestStatementRun_ = false;
}

void SqliteDatabase::RequireOpen() const {
    if (db_ == nullptr) {
        throw com::_com_error(com::ADO_E_OBJECT_CLOSED, provider_,
                              "Operation is not allowed when the object is closed.");
    }
}

void SqliteDatabase::Fail(int rc) const {
    throw MapSqliteError(rc, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc), provider_);
}

void SqliteDatabase::SetWritesAllowed(bool allowed) {
    if (allowed == writesAllowed_) return;
    writesAllowed_ = allowed;
    // The guard is consulted when a statement is prepared: drop what was
    // prepared under the other setting.
    ClearStatements();
}

sqlite3_stmt* SqliteDatabase::PrepareOne(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK) Fail(rc);
    if (stmt == nullptr) {
        throw com::_com_error(com::DB_E_ERRORSINCOMMAND, provider_,
                              "The command text holds no SQL statement.");
    }
    // Exactly one statement per call: anything but blanks and comments after it is refused.
    const std::size_t used = static_cast<std::size_t>(tail - sql.c_str());
    if (used < sql.size()) {
        sqlite3_stmt* second = nullptr;
        const int tailRc =
            sqlite3_prepare_v2(db_, tail, static_cast<int>(sql.size() - used), &second, nullptr);
        const bool another = tailRc != SQLITE_OK || second != nullptr;
        sqlite3_finalize(second);
        if (another) {
            sqlite3_finalize(stmt);
            throw com::_com_error(com::DB_E_ERRORSINCOMMAND, provider_,
                                  "Characters found after end of SQL statement.");
        }
    }
    return stmt;
}

bool SqliteDatabase::DescriptionHolds(const Statement& prepared, sqlite3_stmt* stmt,
                                      int columnCount) {
    return prepared.columns.size() == static_cast<std::size_t>(columnCount) &&
           prepared.reprepares == sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
}

void SqliteDatabase::Describe(Statement& prepared, sqlite3_stmt* stmt, int first, int columnCount) {
    const std::size_t n = static_cast<std::size_t>(columnCount);
    // A new list, not the old one changed: results made before keep theirs.
    std::vector<detail::ColumnInfo> columns(n);
    prepared.kinds.assign(n, 0);
    prepared.reprepares = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const int c = static_cast<int>(i) + first;
        const char* name = sqlite3_column_name(stmt, c);
        const char* declared = sqlite3_column_decltype(stmt, c);
        columns[i].name = name != nullptr ? name : "";
        prepared.kinds[i] = static_cast<int>(KindOfDeclaredType(Upper(declared), &columns[i].type));
    }
    detail::ResultSet::CountUnknownKinds(columns, &prepared.unknownKinds,
                                         &prepared.unknownAmongFirst);
    prepared.uniqueColumnNames = true;
    for (std::size_t i = 1; i < n && prepared.uniqueColumnNames; ++i) {
        for (std::size_t e = 0; e < i; ++e) {
            if (com::ascii::EqualsIgnoreCase(columns[i].name, columns[e].name)) {
                prepared.uniqueColumnNames = false;
                break;
            }
        }
    }
    prepared.columns = detail::ColumnList(std::move(columns));
}

SqliteDatabase::Statement& SqliteDatabase::Prepare(const std::string& sql) {
    if (Statement* cached = statements_.Find(sql)) return *cached;

    Statement entry;
    entry.stmt = PrepareOne(sql);
    // Only a writable handle can write rows back, so only it pays for the key.
    if (writesAllowed_) {
        if (sqlite3_stmt* keyed = PrepareKeyed(sql, entry.stmt)) {
            sqlite3_finalize(entry.stmt);
            entry.stmt = keyed;
            entry.keyed = true;
        }
    }
    // The statement of a result still reading stays; the translations
    // that point at a dropped one look it up again.
    try {
        return statements_.Add(
            sql, entry, [](const Statement& old) { return old.live.result == nullptr; },
            [this](Statement& old) {
                sqlite3_finalize(old.stmt);
                ++statementsDropped_;
            });
    } catch (...) {
        // A statement kept nowhere is finalized now: left open, it would keep
        // the handle from ever closing.
        sqlite3_finalize(entry.stmt);
        throw;
    }
}

SqliteDatabase::Statement& SqliteDatabase::PrepareText(const std::string& sqliteSql,
                                                       BoundText* text) {
    text->id = ++lastTextId_;
    text->values.clear();
    LiftedText lifted;
    if (LiftLiterals(sqliteSql, SqlDialect::kSqlite, &lifted) && ReadReals(&lifted.values)) {
        Statement* shape = statements_.Find(lifted.shape);
        // A shape is prepared only while no index of the database could be
        // chosen by a literal's value: this SQLite keeps no STAT4 figures,
        // so without partial indexes and indexes on expressions the planner
        // reads no literal's value (LIKE patterns are never lifted), and a
        // shape is planned as its texts are. A failure is the text's own to report.
        if (shape == nullptr && ShapesAllowed()) {
            try {
                shape = &Prepare(lifted.shape);
            } catch (const com::_com_error&) {
                shape = nullptr;
            }
        }
        if (shape != nullptr) {
            text->key = std::move(lifted.shape);
            text->values = std::move(lifted.values);
            return *shape;
        }
    }
    text->key = sqliteSql;
    return Prepare(sqliteSql);
}

SqliteDatabase::Statement& SqliteDatabase::PrepareJet(const std::string& jetSql, BoundText* text) {
    // Lifted before the translation, so that a new text of a known shape
    // is not translated: the shape's translation is kept by the shape.
    LiftedText lifted;
    if (LiftLiterals(jetSql, SqlDialect::kJet, &lifted) && ReadReals(&lifted.values)) {
        std::string* translated = jetShapes_.Find(lifted.shape);
        if (translated == nullptr) {
            std::string sqliteShape;
            try {
                sqliteShape = ado::jetsql::TranslateToSqlite(lifted.shape);
            } catch (const com::_com_error&) {
                // Empty: the text's own translation tells what it refused.
            }
            translated = &jetShapes_.Add(
                lifted.shape, std::move(sqliteShape), [](const std::string&) { return true; },
                [](std::string&) {});
        }
        Statement* shape = translated->empty() ? nullptr : statements_.Find(*translated);
        // As in PrepareText.
        if (shape == nullptr && !translated->empty() && ShapesAllowed()) {
            try {
                shape = &Prepare(*translated);
            } catch (const com::_com_error&) {
                shape = nullptr;
            }
        }
        if (shape != nullptr) {
            text->id = ++lastTextId_;
            text->key = *translated;
            text->values = std::move(lifted.values);
            return *shape;
        }
    }
    return PrepareText(ado::jetsql::TranslateToSqlite(jetSql), text);
}

bool SqliteDatabase::ReadReals(std::vector<LiftedValue>* values) {
    for (LiftedValue& value : *values) {
        if (value.kind != LiftedValue::Kind::kReal) continue;
        // CAST reads a text with the routine that the parser reads a real
        // literal's digits with, so the value bound is the very double the
        // literal stands for; strtod may differ from it in the last bit.
        if (realReader_ == nullptr &&
            sqlite3_prepare_v3(db_, "SELECT CAST(?1 AS REAL)", -1, SQLITE_PREPARE_PERSISTENT,
                               &realReader_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(realReader_);
            realReader_ = nullptr;
            return false;
        }
        bool read =
            sqlite3_bind_text(realReader_, 1, value.text.data(),
                              static_cast<int>(value.text.size()), SQLITE_STATIC) == SQLITE_OK &&
            sqlite3_step(realReader_) == SQLITE_ROW &&
            sqlite3_column_type(realReader_, 0) == SQLITE_FLOAT;
        if (read) {
            value.real = sqlite3_column_double(realReader_, 0);
            // As the parser negates a literal after a unary minus.
            if (value.negative) value.real = -value.real;
        }
        sqlite3_reset(realReader_);
        sqlite3_clear_bindings(realReader_);
        if (!read) return false;
    }
    return true;
}

bool SqliteDatabase::ShapesAllowed() {
    // A partial index's text holds WHERE, an index on an expression a second
    // parenthesis; a name that holds either only leaves the literals in
    // place. The temporary schema counts too. Run for each new shape only.
    static const char kCheck[] =
        "SELECT 1 FROM (SELECT type, sql FROM sqlite_schema UNION ALL "
        "SELECT type, sql FROM sqlite_temp_schema) "
        "WHERE type = 'index' AND (sql LIKE '%where%' OR sql LIKE '%(%(%') LIMIT 1";
    if (indexCheck_ == nullptr && sqlite3_prepare_v3(db_, kCheck, -1, SQLITE_PREPARE_PERSISTENT,
                                                     &indexCheck_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(indexCheck_);
        indexCheck_ = nullptr;
        return false;
    }
    const int rc = sqlite3_step(indexCheck_);
    sqlite3_reset(indexCheck_);
    return rc == SQLITE_DONE;
}

std::shared_ptr<detail::ResultSet> SqliteDatabase::RunBound(Statement& prepared,
                                                            const BoundText& text,
                                                            std::int64_t* changes, Rows rows,
                                                            const std::string& sql,
                                                            SqlDialect dialect) {
    if (!text.values.empty() && prepared.boundFor != text.id) {
        // Values can be bound only to a statement at rest: a result still
        // reading from this shape takes its remaining rows first.
        if (prepared.live.result != nullptr) Finish(prepared.live);
        sqlite3_stmt* stmt = prepared.stmt;
        int rc = SQLITE_OK;
        for (std::size_t i = 0; i < text.values.size() && rc == SQLITE_OK; ++i) {
            const LiftedValue& value = text.values[i];
            const int index = static_cast<int>(i) + 1;
            switch (value.kind) {
                case LiftedValue::Kind::kInteger:
                    rc = sqlite3_bind_int64(stmt, index, value.integer);
                    break;
                case LiftedValue::Kind::kReal:
                    rc = sqlite3_bind_double(stmt, index, value.real);
                    break;
                case LiftedValue::Kind::kText:
                    rc = sqlite3_bind_text64(stmt, index, value.text.data(), value.text.size(),
                                             SQLITE_TRANSIENT, SQLITE_UTF8);
                    break;
            }
        }
        prepared.boundFor = 0;
        if (rc != SQLITE_OK) Fail(rc);
        prepared.boundFor = text.id;
    }
    if (text.values.empty()) return RunPrepared(prepared, changes, rows);
    // SQLite prepares a statement anew at its first step after the schema
    // changed (through this handle or another), keeping its bindings.
    const int reprepares = sqlite3_stmt_status(prepared.stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    std::shared_ptr<detail::ResultSet> result = RunPrepared(prepared, changes, rows);
    if (sqlite3_stmt_status(prepared.stmt, SQLITE_STMTSTATUS_REPREPARE, 0) == reprepares ||
        ShapesAllowed()) {
        return result;
    }
    // A query only reads: its result can be let go and the text run instead.
    result->StopFeed();
    result.reset();
    const std::string key = text.key;
    statements_.Erase(key, [this](Statement& old) {
        sqlite3_finalize(old.stmt);
        ++statementsDropped_;
    });
    const std::string written =
        dialect == SqlDialect::kJet ? ado::jetsql::TranslateToSqlite(sql) : sql;
    return RunPrepared(Prepare(written), changes, rows);
}

void SqliteDatabase::CaptureRow(const Statement& prepared, detail::ResultSet& result) {
    sqlite3_stmt* stmt = prepared.stmt;
    const int* kinds = prepared.kinds.data();
    const int width = static_cast<int>(prepared.kinds.size());
    const int first = prepared.keyed ? 1 : 0;  // column 0 of a keyed statement is the rowid
    const std::size_t base = result.cells.size();
    const std::size_t keys = result.rowKeys.size();
    try {
        std::size_t got;
        detail::Cell* cells = result.cells.Append(static_cast<std::size_t>(width), &got);
        if (got == static_cast<std::size_t>(width)) {
            for (int c = 0; c < width; ++c) {
                FillCell(result, cells[c], stmt, c + first, static_cast<ColumnKind>(kinds[c]));
            }
        } else {
            FillRowAcrossChunks(result, cells, got, stmt, first, kinds, width);
        }
        if (prepared.keyed) result.rowKeys.push_back(sqlite3_column_int64(stmt, 0));
    } catch (...) {
        // A row is captured whole or not at all.
        result.cells.Truncate(base);
        result.rowKeys.resize(keys);
        throw;
    }
    if (result.unknownKinds != 0) result.NoteKinds(result.rowCount - result.firstRow);
    ++result.rowCount;
}

std::shared_ptr<detail::ResultSet> SqliteDatabase::Run(const std::string& sqliteSql,
                                                       std::int64_t* changes, Rows rows) {
    RequireOpen();
    CountRequestStatement();
    BoundText text;
    Statement& prepared = PrepareText(sqliteSql, &text);
    return RunBound(prepared, text, changes, rows, sqliteSql, SqlDialect::kSqlite);
}

std::shared_ptr<detail::ResultSet> SqliteDatabase::RunPrepared(Statement& prepared,
                                                               std::int64_t* changes, Rows rows) {
    // A result still reading from this statement takes its remaining rows
    // before the statement starts again.
    if (prepared.live.result != nullptr) Finish(prepared.live);
    sqlite3_stmt* stmt = prepared.stmt;
    // Anything but a query may change what a live result has still to read,
    // or end the transaction that keeps the file still under it.
    const bool query = sqlite3_column_count(stmt) > 0 && sqlite3_stmt_readonly(stmt) != 0;
    if (!query && !live_.empty()) FinishLiveResults();
    // Only inside a request or transaction does the file stay as it is between
    // two steps; a memory database (a mirror) is filled whole by its owner.
    const bool onDemand = rows != Rows::kWhole && query && SnapshotHeld();
    const bool forwardOnly = rows == Rows::kForwardOnly;
    auto result = std::make_shared<detail::ResultSet>();

    int rc;
    try {
        // The first step comes before the columns are read: when the schema
        // has changed, that step prepares the statement anew, and only then
        // do its columns say what the rows hold.
        rc = sqlite3_step(stmt);
        const int first = prepared.keyed ? 1 : 0;
        const int columnCount = sqlite3_column_count(stmt) - first;
        if (!DescriptionHolds(prepared, stmt, columnCount)) {
            Describe(prepared, stmt, first, columnCount);
        }
        result->columns = prepared.columns;
        result->uniqueColumnNames = prepared.uniqueColumnNames;
        // A forward-only reader sees one row at a time: no row tells another's kind.
        if (!forwardOnly) {
            result->unknownKinds = prepared.unknownKinds;
            result->unknownAmongFirst = prepared.unknownAmongFirst;
        }
        if (prepared.keyed) {
            result->sourceTable = sqlite3_column_table_name(stmt, 1);
            for (int c = 0; c < columnCount; ++c) {
                const char* origin = sqlite3_column_origin_name(stmt, c + 1);
                result->sourceColumns.push_back(origin != nullptr ? origin : "");
            }
        }
        if (rc == SQLITE_ROW && onDemand && forwardOnly) {
            // The first row stays in the statement, read from there.
            result->rowCount = 1;
            result->inPlace = true;
            Attach(prepared, *result);
            if (changes != nullptr) *changes = sqlite3_changes64(db_);
            return result;
        }
        if (rc == SQLITE_ROW) {
            // A text run again usually returns about as many rows as the last time.
            result->cells.reserve(prepared.lastRowCount * static_cast<std::size_t>(columnCount));
            result->texts.Reserve(prepared.lastTextBytes);
            if (prepared.keyed) result->rowKeys.reserve(prepared.lastRowCount);
            CaptureRow(prepared, *result);
            if (onDemand) {
                Attach(prepared, *result);
                if (changes != nullptr) *changes = sqlite3_changes64(db_);
                return result;
            }
            for (rc = sqlite3_step(stmt); rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
                CaptureRow(prepared, *result);
            }
        }
    } catch (...) {
        // The cached statement must not go on from this row the next time.
        sqlite3_reset(stmt);
        throw;
    }
    if (rc != SQLITE_DONE) {
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        throw MapSqliteError(rc, message, provider_);
    }
    sqlite3_reset(stmt);
    prepared.lastRowCount = result->rowCount;
    prepared.lastTextBytes = result->texts.Bytes();
    if (changes != nullptr) *changes = sqlite3_changes64(db_);
    return result;
}

void SqliteDatabase::Attach(Statement& prepared, detail::ResultSet& result) {
    live_.push_back(&prepared.live);
    prepared.live.db = this;
    prepared.live.statement = &prepared;
    prepared.live.result = &result;
    result.feed = &prepared.live;
}

bool SqliteDatabase::LiveFeed::CaptureUpTo(detail::ResultSet& result, std::size_t row) {
    Statement& prepared = *statement;
    int rc;
    try {
        do {
            rc = sqlite3_step(prepared.stmt);
            if (rc != SQLITE_ROW) break;
            // A row read in place is the statement's until the next step.
            if (result.inPlace) {
                ++result.rowCount;
            } else {
                CaptureRow(prepared, result);
            }
        } while (row >= result.rowCount);
    } catch (...) {
        result.failure = std::current_exception();
        db->EndFeed(*this, result);
        throw;
    }
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        // What a result held tells how much the next run of the text needs.
        if (!result.inPlace) {
            prepared.lastRowCount = result.rowCount - result.firstRow;
            prepared.lastTextBytes = result.texts.Bytes();
        }
        db->EndFeed(*this, result);
        return false;
    }
    // The text of the failure is the handle's until the statement is reset.
    // Without memory for it the failure is that; the feed ends either way,
    // so that nothing steps the statement again from its first row.
    try {
        result.failure =
            std::make_exception_ptr(MapSqliteError(rc, sqlite3_errmsg(db->db_), db->provider_));
    } catch (...) {
        result.failure = std::current_exception();
    }
    db->EndFeed(*this, result);
    std::rethrow_exception(result.failure);
}

namespace {

// How a value of the current row reads in place.
enum class InPlace {
    kRead,
    kVariant,  // of a kind that, as FillCell, needs the value converted into a variant
    kNoText,   // a text SQLite found no memory for
};

inline InPlace DescribeInPlace(sqlite3_value* value, ColumnKind kind, FieldView* out) {
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) {
        out->type = com::VT_NULL;
        return InPlace::kRead;
    }
    if (kind != ColumnKind::Plain) return InPlace::kVariant;
    switch (type) {
        case SQLITE_FLOAT:
            out->type = com::VT_R8;
            out->real = sqlite3_value_double(value);
            return InPlace::kRead;
        case SQLITE_INTEGER: {
            const sqlite3_int64 n = sqlite3_value_int64(value);
            out->type = n >= std::numeric_limits<std::int32_t>::min() &&
                                n <= std::numeric_limits<std::int32_t>::max()
                            ? com::VT_I4
                            : com::VT_I8;
            out->integer = n;
            return InPlace::kRead;
        }
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            // Only a failed allocation gives no text for a text value.
            if (text == nullptr) return InPlace::kNoText;
            out->type = com::VT_BSTR;
            out->text =
                std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
            return InPlace::kRead;
        }
        default:
            return InPlace::kVariant;
    }
}

}  // namespace

bool SqliteDatabase::LiveFeed::ReadInPlace(std::size_t column, FieldView* out) {
    const Statement& prepared = *statement;
    sqlite3_value* value =
        sqlite3_column_value(prepared.stmt, static_cast<int>(column) + (prepared.keyed ? 1 : 0));
    switch (DescribeInPlace(value, static_cast<ColumnKind>(prepared.kinds[column]), out)) {
        case InPlace::kRead:
            return true;
        case InPlace::kVariant:
            return false;
        case InPlace::kNoText:
            break;
    }
    throw std::bad_alloc();
}

std::size_t SqliteDatabase::LiveFeed::ReadFieldsInPlace(const std::int32_t* columns,
                                                        std::size_t count,
                                                        FieldView* out) noexcept {
    const Statement& prepared = *statement;
    sqlite3_stmt* const stmt = prepared.stmt;
    const int first = prepared.keyed ? 1 : 0;
    const int* const kinds = prepared.kinds.data();
    const std::size_t width = prepared.kinds.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t column = columns[i];
        // A negative column wraps round to a size beyond the width.
        if (static_cast<std::size_t>(column) >= width) return i;
        out[i].column = column;
        sqlite3_value* value = sqlite3_column_value(stmt, column + first);
        if (DescribeInPlace(value, static_cast<ColumnKind>(kinds[column]), out + i) !=
            InPlace::kRead) {
            return i;
        }
    }
    return count;
}

com::_variant_t SqliteDatabase::LiveFeed::ValueInPlace(std::size_t column) {
    const Statement& prepared = *statement;
    return CellValue(prepared.stmt, static_cast<int>(column) + (prepared.keyed ? 1 : 0),
                     static_cast<ColumnKind>(prepared.kinds[column]));
}

std::size_t SqliteDatabase::LiveFeed::ReadRealsInPlace(const std::int32_t* columns,
                                                       std::size_t count, double whenNull,
                                                       double* out) noexcept {
    const Statement& prepared = *statement;
    sqlite3_stmt* const stmt = prepared.stmt;
    const int first = prepared.keyed ? 1 : 0;
    const int* const kinds = prepared.kinds.data();
    const std::size_t width = prepared.kinds.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t column = columns[i];
        // A negative column wraps round to a size beyond the width.
        if (static_cast<std::size_t>(column) >= width) return i;
        sqlite3_value* value = sqlite3_column_value(stmt, column + first);
        const int type = sqlite3_value_type(value);
        if (type == SQLITE_NULL) {
            out[i] = whenNull;
            continue;
        }
        // A text or bytes, or a column of another kind: the reader converts
        // it, or fails, as it would a cell's.
        if ((type != SQLITE_INTEGER && type != SQLITE_FLOAT) ||
            static_cast<ColumnKind>(kinds[column]) != ColumnKind::Plain) {
            return i;
        }
        // An integer's double, as static_cast gives it.
        out[i] = sqlite3_value_double(value);
    }
    return count;
}

void SqliteDatabase::EndFeed(LiveFeed& feed, detail::ResultSet& result) noexcept {
    sqlite3_reset(feed.statement->stmt);
    feed.result = nullptr;
    result.feed = nullptr;
    result.inPlace = false;
    for (std::size_t i = 0; i < live_.size(); ++i) {
        if (live_[i] != &feed) continue;
        live_[i] = live_.back();
        live_.pop_back();
        return;
    }
}

void SqliteDatabase::Finish(LiveFeed& feed) noexcept {
    detail::ResultSet& result = *feed.result;
    try {
        if (result.inPlace) {
            // From here on the result holds its rows from the current one.
            result.inPlace = false;
            result.firstRow = --result.rowCount;
            CaptureRow(*feed.statement, result);
        }
        feed.CaptureUpTo(result, static_cast<std::size_t>(-1));
    } catch (...) {
        // Kept in the result's failure for its reader.
        if (!result.failure) result.failure = std::current_exception();
    }
    if (feed.result != nullptr) EndFeed(feed, result);
}

void SqliteDatabase::FinishLiveResults() noexcept {
    while (!live_.empty()) Finish(*live_.back());
}

void SqliteDatabase::DropLiveResults() noexcept {
    while (!live_.empty()) EndFeed(*live_.back(), *live_.back()->result);
}

std::shared_ptr<detail::ResultSet> SqliteDatabase::Execute(const std::string& jetSql,
                                                           std::int64_t* changes, Rows rows) {
    RequireOpen();
    CountRequestStatement();
    // Hosts repeat the same requests: a text seen before skips the translation.
    Translation* known = translations_.Find(jetSql);
    if (known == nullptr || known->preparedAt != statementsDropped_) {
        // New, or its statement has been dropped since: the shape is found
        // again, or the text prepared again.
        Translation fresh;
        fresh.statement = &PrepareJet(jetSql, &fresh.text);
        // Read after PrepareText, which may have dropped statements.
        fresh.preparedAt = statementsDropped_;
        if (known != nullptr) {
            *known = std::move(fresh);
        } else {
            known = &translations_.Add(
                jetSql, std::move(fresh), [](const Translation&) { return true; },
                [](Translation&) {});
        }
    }
    return RunBound(*known->statement, known->text, changes, rows, jetSql, SqlDialect::kJet);
}

void SqliteDatabase::ClearSavepointStatements() {
    for (auto& statements : savepointStatements_) {
        for (sqlite3_stmt* stmt : statements) sqlite3_finalize(stmt);
    }
    savepointStatements_.clear();
}

void SqliteDatabase::RunSavepoint(SavepointVerb verb, std::size_t level) {
    RequireOpen();
    if (savepointStatements_.size() < level) savepointStatements_.resize(level, {});
    sqlite3_stmt*& stmt = savepointStatements_[level - 1][verb];
    if (stmt == nullptr) {
        static const char* const kVerbs[kSavepointVerbs] = {"SAVEPOINT ", "RELEASE ",
                                                            "ROLLBACK TO "};
        const std::string sql = kVerbs[verb] + std::string("ovex_level_") + std::to_string(level);
        const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) Fail(rc);
    }
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        throw MapSqliteError(rc, message, provider_);
    }
    sqlite3_reset(stmt);
}

std::int32_t SqliteDatabase::BeginTrans() {
    RunSavepoint(kSavepoint, savepoints_ + 1);
    return static_cast<std::int32_t>(++savepoints_);
}

void SqliteDatabase::CommitTrans() {
    RequireOpen();
    if (savepoints_ == 0) {
        throw com::_com_error(com::ADO_E_ILLEGAL_OPERATION, provider_, "No transaction is active.");
    }
    FinishLiveResults();
    RunSavepoint(kRelease, savepoints_);
    --savepoints_;
}

void SqliteDatabase::RollbackTrans() {
    RequireOpen();
    if (savepoints_ == 0) {
        throw com::_com_error(com::ADO_E_ILLEGAL_OPERATION, provider_, "No transaction is active.");
    }
    FinishLiveResults();
    RunSavepoint(kRollbackTo, savepoints_);
    RunSavepoint(kRelease, savepoints_);
    --savepoints_;
}

void SqliteDatabase::BeginRequest(ado::RequestStatements statements) {
    RequireOpen();
    // One level is recorded per connection: a second request would take its
    // place, and the first one's end would then leave its level (and the
    // file's lock) open.
    if (requestLevel_ != 0 || oneStatementRequest_) {
        throw com::_com_error(com::ADO_E_ILLEGAL_OPERATION, provider_,
                              "A request is already open on this connection.");
    }
    if (savepoints_ == 0 && !path_.empty()) {
        // A path that cannot be examined now (removed, or renamed away) leaves
        // the open file in use: its content has not changed under the handle.
        FileStamp now;
        if (StampFile(path_, &now) && !(now == stamp_)) Reopen();
    }
    const bool one = statements == ado::RequestStatements::kOne;
    // A lone statement reads one state of the file by itself: a savepoint
    // around it would only take and give up the same read transaction.
    if (!one || savepoints_ > 0) requestLevel_ = static_cast<std::size_t>(BeginTrans());
    oneStatementRequest_ = one;
    requestStatementRun_ = false;
}

void SqliteDatabase::CountRequestStatement() {
    if (!oneStatementRequest_) return;
    if (requestStatementRun_) {
        throw com::_com_error(com::ADO_E_ILLEGAL_OPERATION, provider_,
                              "A request of one statement cannot run a second one.");
    }
    requestStatementRun_ = true;
}

void SqliteDatabase::EndRequest() noexcept {
    std::size_t level = requestLevel_;
    const bool one = oneStatementRequest_;
    requestLevel_ = 0;
    oneStatementRequest_ = false;
    requestStatementRun_ = false;
    if ((level == 0 && !one) || db_ == nullptr) return;
    // No statement may go on reading once the request's snapshot is given up;
    // resetting a lone statement ends its read transaction.
    FinishLiveResults();
    // A transaction begun inside a request that opened no level ends with it,
    // as one begun inside any request does.
    if (level == 0) level = 1;
    if (savepoints_ < level) return;
    try {
        // Releasing the request's level releases every level opened after it.
        RunSavepoint(kRelease, level);
    } catch (...) {
        // The request only read, so giving its level up loses nothing.
        try {
            RunSavepoint(kRollbackTo, level);
            RunSavepoint(kRelease, level);
        } catch (...) {
        }
    }
    savepoints_ = level - 1;
    // An error that ended the whole transaction (a full disk, no memory) took
    // every level with it.
    if (sqlite3_get_autocommit(db_) != 0) savepoints_ = 0;
}

}  // namespace ado::sqlite
