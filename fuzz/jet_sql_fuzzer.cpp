// Jet SQL translation: any text either translates or fails with the syntax
// error code; a translation stays within a few times the input's size and,
// when SQLite accepts it, is exactly one statement. Translations are then run
// read-only on a small table so that the registered functions see arbitrary
// arguments. Their literals are lifted into parameters too, from the Jet text
// and from its translation: a shape that SQLite accepts, run with its values
// bound, gives the very columns, rows and values that the text gives.
#include <sqlite3.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ado/jetsql/jet_sql.h"
#include "ado/sqlite/sqlite_literals.h"
#include "com/com_error.h"
#include "jet_sql_tables.h"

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

int StopLongRuns(void* counter) {
    return ++*static_cast<int*>(counter) > ovex_fuzz::kProgressCalls;
}

sqlite3* Database() {
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        if (sqlite3_open(":memory:", &handle) != SQLITE_OK) std::abort();
        if (ado::jetsql::RegisterJetFunctions(handle) != SQLITE_OK) std::abort();
        if (sqlite3_exec(handle, ovex_fuzz::kJetSqlTables, nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            std::abort();
        }
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, ovex_fuzz::kLongestValue);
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
    sqlite3_progress_handler(db, ovex_fuzz::kProgressEvery, StopLongRuns, &steps);
    for (int row = 0; row < 50 && sqlite3_step(stmt) == SQLITE_ROW; ++row) {
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) sqlite3_column_text(stmt, i);
    }
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_finalize(stmt);
}

// What a statement gives: its columns' names, then each row's values with
// their types, or the failure it ends in; empty when it does not prepare or
// is stopped before its end.
std::string Outcome(const std::string& sql, const std::vector<ado::sqlite::LiftedValue>& values) {
    sqlite3* db = Database();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK ||
        stmt == nullptr) {
        sqlite3_finalize(stmt);
        return "";
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const ado::sqlite::LiftedValue& v = values[i];
        const int index = static_cast<int>(i) + 1;
        switch (v.kind) {
            case ado::sqlite::LiftedValue::Kind::kInteger:
                sqlite3_bind_int64(stmt, index, v.integer);
                break;
            case ado::sqlite::LiftedValue::Kind::kReal:
                sqlite3_bind_double(stmt, index, v.real);
                break;
            case ado::sqlite::LiftedValue::Kind::kText:
                sqlite3_bind_text64(stmt, index, v.text.data(), v.text.size(), SQLITE_TRANSIENT,
                                    SQLITE_UTF8);
                break;
        }
    }
    std::string outcome;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        outcome += std::string(sqlite3_column_name(stmt, i)) + "|";
    }
    int steps = 0;
    sqlite3_progress_handler(db, 100, StopLongRuns, &steps);
    int rc = SQLITE_ROW;
    for (int row = 0; row < 50 && (rc = sqlite3_step(stmt)) == SQLITE_ROW; ++row) {
        outcome += "\n";
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const int type = sqlite3_column_type(stmt, i);
            const unsigned char* text = sqlite3_column_text(stmt, i);
            outcome += std::to_string(type) + ":" +
                       (text ? std::string(reinterpret_cast<const char*>(text),
                                           static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)))
                             : std::string("NULL")) +
                       "|";
        }
    }
    const bool stopped = steps > 2000 || rc == SQLITE_INTERRUPT;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) outcome += std::string("\n! ") + sqlite3_errmsg(db);
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_finalize(stmt);
    return stopped ? "" : outcome;
}

// Reals bound as SQLite's own reading of their digits, as the provider binds them.
bool ReadReals(std::vector<ado::sqlite::LiftedValue>* values) {
    for (ado::sqlite::LiftedValue& v : *values) {
        if (v.kind != ado::sqlite::LiftedValue::Kind::kReal) continue;
        const std::string sql = "SELECT CAST('" + v.text + "' AS REAL)";
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(Database(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK ||
            sqlite3_step(stmt) != SQLITE_ROW) {
            sqlite3_finalize(stmt);
            return false;
        }
        v.real = sqlite3_column_double(stmt, 0);
        if (v.negative) v.real = -v.real;
        sqlite3_finalize(stmt);
    }
    return true;
}

// Whether a text may give another answer each time it runs.
bool MayVary(const std::string& sql) {
    std::string lower = sql;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"random", "now", "changes", "last_insert", "current_"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

void CompareLifted(const std::string& text, ado::sqlite::SqlDialect dialect,
                   const std::string& sqliteSql) {
    ado::sqlite::LiftedText lifted;
    if (!ado::sqlite::LiftLiterals(text, dialect, &lifted)) return;
    if (!ReadReals(&lifted.values)) return;
    std::string shape = lifted.shape;
    if (dialect == ado::sqlite::SqlDialect::kJet) {
        try {
            shape = ado::jetsql::TranslateToSqlite(lifted.shape);
        } catch (const com::_com_error&) {
            return;
        }
    }
    if (MayVary(sqliteSql)) return;
    const std::string lifts = Outcome(shape, lifted.values);
    if (lifts.empty()) return;
    const std::string stands = Outcome(sqliteSql, {});
    if (stands.empty()) return;
    // A failure's message may name a placeholder in place of a literal.
    if (lifts.find("\n! ") != std::string::npos && stands.find("\n! ") != std::string::npos) {
        return;
    }
    if (lifts != stands) std::abort();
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
    CompareLifted(jet, ado::sqlite::SqlDialect::kJet, sql);
    CompareLifted(sql, ado::sqlite::SqlDialect::kSqlite, sql);
    return 0;
}
