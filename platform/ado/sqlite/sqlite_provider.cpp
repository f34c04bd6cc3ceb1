// The "SQLite" provider: "Provider=SQLite;Data Source=<path>", and the session
// shared by the providers that run on a SQLite handle.
#include <sqlite3.h>

#include <string_view>

#include "ado/provider.h"
#include "ado/sql_name.h"
#include "ado/sqlite/sqlite_database.h"
#include "ado/sqlite/sqlite_session.h"
#include "com/ascii_text.h"

namespace ado {
namespace sqlite {
namespace {

// kNone covers any text that Run passes on as ordinary SQL; the other three become calls on the
// savepoint methods instead.
enum class TransactionStatement { kNone, kBegin, kCommit, kRollback };

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "BEGIN", "COMMIT" or "ROLLBACK", optionally followed by "TRANSACTION", in any
// case and with blanks around the words. Runs on every statement, so it stops
// at the first word that rules a transaction statement out.
TransactionStatement ClassifyTransactionStatement(const std::string& sql) {
    // Captured by reference in nextWord, so each call resumes where the one before stopped.
    std::size_t pos = 0;
    // Gives the next run of non-blank characters, or returns false at the end of the text. Only
    // blanks separate words, so "COMMIT;" is one word that equals no verb and ends up as kNone.
    // The words are views into sql, not copies.
    auto nextWord = [&](std::string_view* word) {
        while (pos < sql.size() && IsBlank(sql[pos])) ++pos;
        const std::size_t begin = pos;
        while (pos < sql.size() && !IsBlank(sql[pos])) ++pos;
        *word = std::string_view(sql).substr(begin, pos - begin);
        return !word->empty();
    };
    std::string_view verb, noun, extra;
    if (!nextWord(&verb)) return TransactionStatement::kNone;
    // A query's first letter rules it out at once.
    const char first = static_cast<char>(verb[0] & ~0x20);
    // Clearing bit 0x20 turns 'b' (0x62) into 'B' (0x42), so one comparison serves both cases.
    // "select" gives 'S' and leaves here; "CREATE" passes and is ruled out by the full comparisons
    // below.
    if (first != 'B' && first != 'C' && first != 'R') return TransactionStatement::kNone;
    TransactionStatement kind = TransactionStatement::kNone;
    if (com::ascii::EqualsIgnoreCase(verb, "BEGIN")) {
        kind = TransactionStatement::kBegin;
    } else if (com::ascii::EqualsIgnoreCase(verb, "COMMIT")) {
        kind = TransactionStatement::kCommit;
    } else if (com::ascii::EqualsIgnoreCase(verb, "ROLLBACK")) {
        kind = TransactionStatement::kRollback;
    } else {
        return TransactionStatement::kNone;
    }
    // A bare verb is enough, because a failed nextWord skips the comparison. "ROLLBACK TO x"
    // leaves here, since its second word is "TO".
    if (nextWord(&noun) && !com::ascii::EqualsIgnoreCase(noun, "TRANSACTION")) {
        return TransactionStatement::kNone;
    }
    // A third word, as in "BEGIN TRANSACTION x", also makes the text an ordinary statement.
    if (nextWord(&extra)) return TransactionStatement::kNone;
    return kind;
}

// Adapts one SqliteDatabase to the provider interface. Most methods forward directly; both ways of
// executing SQL go through Run, which picks out transaction statements first.
class SqliteSession : public detail::Session {
  public:
    explicit SqliteSession(std::unique_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

    std::shared_ptr<detail::ResultSet> Execute(const std::string& jetSql) override {
        return Run(jetSql, SqliteDatabase::Rows::kOnDemand);
    }
    std::shared_ptr<detail::ResultSet> ExecuteForwardOnly(const std::string& jetSql) override {
        return Run(jetSql, SqliteDatabase::Rows::kForwardOnly);
    }
    std::int32_t BeginTrans() override { return db_->BeginTrans(); }
    void CommitTrans() override { db_->CommitTrans(); }
    void RollbackTrans() override { db_->RollbackTrans(); }
    void BeginRequest(RequestStatements statements) override { db_->BeginRequest(statements); }
    void EndRequest() noexcept override { db_->EndRequest(); }
    void UpdateRow(const std::string& table, std::int64_t rowKey,
                   const std::vector<std::string>& columnNames,
                   const std::vector<com::_variant_t>& values) override {
        db_->UpdateRow(table, rowKey, columnNames, values);
    }
    // The doubled backslashes reach SQLite as single ones, so ESCAPE makes the underscore literal.
    // Unescaped, it would match any character and a user table named "sqlitexdata" would be left
    // out as well.
    std::vector<std::string> TableNames() override {
        // SQLite's own tables (sqlite_master, sqlite_sequence, ...) are not the
        // database's data.
        auto result = db_->Run(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND "
            "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
        std::vector<std::string> names;
        // The query selects one column, so cell i is the name in row i.
        for (std::size_t i = 0; i < result->cells.size(); ++i) {
            names.push_back(result->ValueOf(i).ToString());
        }
        return names;
    }
    std::vector<detail::ColumnInfo> TableColumns(const std::string& table) override {
        // Refuses the names TableNames leaves out. The comparison covers the 7 characters of
        // "sqlite_" and ignores case, as SQLite does for names.
        if (sqlite3_strnicmp(table.c_str(), "sqlite_", 7) == 0) {
            throw com::_com_error(com::DB_E_NOTABLE, db_->providerName(),
                                  "no such table: " + table);
        }
        // LIMIT 0 yields the column descriptions without returning a row. Quoting keeps a name
        // with blanks or a keyword in it a single identifier.
        return db_->Run("SELECT * FROM " + QuoteSqlName(table) + " LIMIT 0")->columns;
    }
    void Close() override { db_->Close(); }

  private:
    std::shared_ptr<detail::ResultSet> Run(const std::string& jetSql, SqliteDatabase::Rows rows) {
        // Transaction statements share the savepoint levels of BeginTrans and its
        // twins, so statement transactions nest, and either flavour ends the other.
        switch (ClassifyTransactionStatement(jetSql)) {
            case TransactionStatement::kBegin:
                // The nesting level that BeginTrans returns is dropped, since a statement has no
                // place to report it; the caller gets an empty result.
                db_->BeginTrans();
                return std::make_shared<detail::ResultSet>();
            case TransactionStatement::kCommit:
                db_->CommitTrans();
                return std::make_shared<detail::ResultSet>();
            case TransactionStatement::kRollback:
                db_->RollbackTrans();
                return std::make_shared<detail::ResultSet>();
            case TransactionStatement::kNone:
                break;
        }
        std::int64_t changes = 0;
        auto result = db_->Execute(jetSql, &changes, rows);
        // A result without columns comes from a statement that is not a query, so only then is the
        // change count reported.
        if (result->columns.empty()) result->recordsAffected = changes;
        return result;
    }

    std::unique_ptr<SqliteDatabase> db_;
};

}  // namespace

std::unique_ptr<detail::Session> MakeSqliteSession(std::unique_ptr<SqliteDatabase> db) {
    return std::make_unique<SqliteSession>(std::move(db));
}

}  // namespace sqlite

namespace detail {

// Only adModeRead passes true here; every other mode passes false.
std::unique_ptr<Session> OpenSqliteSession(const ConnectionText& text, ConnectModeEnum mode) {
    return sqlite::MakeSqliteSession(
        sqlite::SqliteDatabase::OpenFile(text.Get("Data Source"), mode == adModeRead, "SQLite"));
}

}  // namespace detail
}  // namespace ado
