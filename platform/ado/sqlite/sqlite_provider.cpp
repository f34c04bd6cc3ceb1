// The "SQLite" provider: "Provider=SQLite;Data Source=<path>", and the session
// shared by the providers that run on a SQLite handle.
#include <sstream>

#include "ado/provider.h"
#include "ado/sqlite/sqlite_database.h"
#include "ado/sqlite/sqlite_session.h"

namespace ado {
namespace sqlite {
namespace {

enum class TransactionStatement { kNone, kBegin, kCommit, kRollback };

// "BEGIN", "COMMIT" or "ROLLBACK", optionally followed by "TRANSACTION", in any
// case and with blanks around the words.
TransactionStatement ClassifyTransactionStatement(const std::string& sql) {
    std::istringstream words(sql);
    std::string verb, noun, extra;
    if (!(words >> verb) || (words >> noun && words >> extra)) return TransactionStatement::kNone;
    auto upper = [](std::string w) {
        for (char& c : w) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return w;
    };
    if (!noun.empty() && upper(noun) != "TRANSACTION") return TransactionStatement::kNone;
    const std::string v = upper(verb);
    if (v == "BEGIN") return TransactionStatement::kBegin;
    if (v == "COMMIT") return TransactionStatement::kCommit;
    if (v == "ROLLBACK") return TransactionStatement::kRollback;
    return TransactionStatement::kNone;
}

class SqliteSession : public detail::Session {
  public:
    explicit SqliteSession(std::unique_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

    std::shared_ptr<detail::ResultSet> Execute(const std::string& jetSql) override {
        // Transaction statements share the savepoint levels of BeginTrans and its
        // twins, so statement transactions nest, and either flavour ends the other.
        switch (ClassifyTransactionStatement(jetSql)) {
            case TransactionStatement::kBegin:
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
        auto result = db_->Execute(jetSql, &changes);
        if (result->columns.empty()) result->recordsAffected = changes;
        return result;
    }
    std::int32_t BeginTrans() override { return db_->BeginTrans(); }
    void CommitTrans() override { db_->CommitTrans(); }
    void RollbackTrans() override { db_->RollbackTrans(); }
    void UpdateRow(const std::string& table, std::int64_t rowKey,
                   const std::vector<std::string>& columnNames,
                   const std::vector<com::_variant_t>& values) override {
        db_->UpdateRow(table, rowKey, columnNames, values);
    }
    void Close() override { db_->Close(); }

  private:
    std::unique_ptr<SqliteDatabase> db_;
};

}  // namespace

std::unique_ptr<detail::Session> MakeSqliteSession(std::unique_ptr<SqliteDatabase> db) {
    return std::make_unique<SqliteSession>(std::move(db));
}

}  // namespace sqlite

namespace detail {

std::unique_ptr<Session> OpenSqliteSession(const ConnectionText& text, ConnectModeEnum mode) {
    return sqlite::MakeSqliteSession(
        sqlite::SqliteDatabase::OpenFile(text.Get("Data Source"), mode == adModeRead, "SQLite"));
}

}  // namespace detail
}  // namespace ado
