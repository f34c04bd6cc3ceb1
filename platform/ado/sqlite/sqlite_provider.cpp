// The "SQLite" provider: "Provider=SQLite;Data Source=<path>", and the session
// shared by the providers that run on a SQLite handle.
#include "ado/provider.h"
#include "ado/sqlite/sqlite_database.h"
#include "ado/sqlite/sqlite_session.h"

namespace ado {
namespace sqlite {
namespace {

class SqliteSession : public detail::Session {
  public:
    explicit SqliteSession(std::unique_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

    std::shared_ptr<detail::ResultSet> Execute(const std::string& jetSql) override {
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
