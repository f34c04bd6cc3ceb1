/*
 * Wraps a SQLite connection and its prepared statements so that failing opens, prepares, binds and
 * steps throw. A statement is prepared once, then bound and run for each row. It borrows the
 * connection for its error texts, so the database must outlive it.
 */
#include "sqlite_writer.h"

#include <sqlite3.h>

namespace sqlitewriter {

WritableDatabase::WritableDatabase(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // A failed open can still leave a handle, which must be closed here because a throwing
        // constructor never reaches the destructor. The message is copied first, as it belongs to
        // that handle.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw SqliteWriteError("cannot create " + path + ": " + message);
    }
}

// While a statement is still unfinalized, sqlite3_close refuses and the connection stays open.
WritableDatabase::~WritableDatabase() { sqlite3_close(db_); }

void WritableDatabase::Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw SqliteWriteError(message);
    }
}

const char* WritableDatabase::LastError() const { return sqlite3_errmsg(db_); }

Statement::Statement(WritableDatabase& db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
        throw SqliteWriteError(std::string(db.LastError()) + " in: " + sql);
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::Check(int rc) const {
    if (rc != SQLITE_OK) throw SqliteWriteError(db_.LastError());
}

Statement& Statement::Null(int index) {
    Check(sqlite3_bind_null(stmt_, index));
    return *this;
}

Statement& Statement::Int(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::Real(int index, double value) {
    Check(sqlite3_bind_double(stmt_, index, value));
    return *this;
}

Statement& Statement::Text(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporary string from the const char*
    // overload may die before the step.
    Check(
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::Text(int index, const char* text) {
    return text == nullptr ? Null(index) : Text(index, std::string(text));
}

Statement& Statement::Blob(int index, const void* data, std::size_t size) {
    Check(sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT));
    return *this;
}

void Statement::Run() {
    // Only SQLITE_DONE counts as success, so a statement that returns a row throws.
    const int rc = sqlite3_step(stmt_);
    // The message is taken before the reset that readies the next row.
    const std::string message = rc == SQLITE_DONE ? std::string() : db_.LastError();
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (rc != SQLITE_DONE) throw SqliteWriteError(message);
}

bool Statement::NextRow() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    const std::string message = rc == SQLITE_DONE ? std::string() : db_.LastError();
    // Bindings survive this reset, unlike in Run, so the next call repeats the same query from its
    // first row.
    sqlite3_reset(stmt_);
    if (rc != SQLITE_DONE) throw SqliteWriteError(message);
    return false;
}

}  // namespace sqlitewriter
