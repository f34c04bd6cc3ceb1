// A SQLite database file opened for writing, for the programs that write one:
// the sample database generator, the benchmark database generator and the
// tool's conversion. The library itself only reads; it never links this.
// Every failure is thrown as SqliteWriteError with SQLite's own text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlitewriter {

struct SqliteWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class WritableDatabase;

// One prepared statement. The binders take 1-based parameter numbers and
// return the statement for chaining; Run steps it to its end, then resets it
// and clears its bindings for the next row. A NaN double is stored as NULL
// (as SQLite stores it), and so is a null text pointer.
class Statement {
  public:
    Statement(WritableDatabase& db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Null(int index);
    Statement& Int(int index, std::int64_t value);
    Statement& Real(int index, double value);
    Statement& Text(int index, const std::string& text);
    Statement& Text(int index, const char* text);
    Statement& Blob(int index, const void* data, std::size_t size);
    void Run();
    // Steps once for a statement that returns rows: true on a row (read it
    // through handle()), false at the end, when the statement is reset.
    bool NextRow();
    sqlite3_stmt* handle() const { return stmt_; }

  private:
    void Check(int rc) const;
    WritableDatabase& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class WritableDatabase {
  public:
    // Opens path for writing, creating it when absent.
    explicit WritableDatabase(const std::string& path);
    ~WritableDatabase();
    WritableDatabase(const WritableDatabase&) = delete;
    WritableDatabase& operator=(const WritableDatabase&) = delete;

    // Runs any number of statements.
    void Exec(const std::string& sql);
    sqlite3* handle() const { return db_; }
    const char* LastError() const;

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace sqlitewriter
