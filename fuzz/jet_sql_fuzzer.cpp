// Jet SQL translation: any text either translates or fails with the syntax
// error code; a translation stays within a few times the input's size and,
// when SQLite accepts it, is exactly one statement. Translations are then run
// read-only on a small table so that the registered functions see arbitrary
// arguments.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ado/jetsql/jet_sql.h"
#include "com/com_error.h"

namespace {

int AllowReadsOnly(void*, int action, const char*, const char*, const char*, const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

int StopLongRuns(void* counter) { return ++*static_cast<int*>(counter) > 2000; }

sqlite3* Database() {
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        if (sqlite3_open(":memory:", &handle) != SQLITE_OK) std::abort();
        if (ado::jetsql::RegisterJetFunctions(handle) != SQLITE_OK) std::abort();
        const char* setup =
            "CREATE TABLE T (a INTEGER, b TEXT, d DATE, r REAL);"
            "INSERT INTO T VALUES (1, 'x', '2024-01-15', 45306.5), (NULL, NULL, NULL, NULL),"
            " (-3, '2024-01-15 12:00:00', '0100-01-01', -657434), (7, 'y', '9999-12-31', 1e300);";
        if (sqlite3_exec(handle, setup, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 100000);
        sqlite3_set_authorizer(handle, AllowReadsOnly, nullptr);
        return handle;
    }();
    return db;
}

void RunReadOnly(const std::string& sql) {
    sqlite3* db = Database();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) !=
        SQLITE_OK) {
        return;
    }
    // Whatever SQLite did not compile must be blanks: no second statement.
    for (const char* p = tail; p && p < sql.c_str() + sql.size(); ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f' && *p != '\v') {
            std::abort();
        }
    }
    int steps = 0;
    sqlite3_progress_handler(db, 100, StopLongRuns, &steps);
    for (int row = 0; row < 50 && sqlite3_step(stmt) == SQLITE_ROW; ++row) {
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) sqlite3_column_text(stmt, i);
    }
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_finalize(stmt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string jet(reinterpret_cast<const char*>(data), size);
    std::string sql;
    try {
        sql = ado::jetsql::TranslateToSqlite(jet);
    } catch (const com::_com_error& e) {
        if (e.Error() != com::DB_E_ERRORSINCOMMAND || e.Description().empty() ||
            e.Description().size() > 200) {
            std::abort();
        }
        return 0;
    }
    if (sql.size() > 3 * size + 16) std::abort();
    RunReadOnly(sql);
    return 0;
}
