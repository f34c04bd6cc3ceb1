// The "SQLite" provider: "Provider=SQLite;Data Source=<path>".
#include "ado/provider.h"
#include "ado/sqlite/sqlite_database.h"

namespace ado::detail {
namespace {

const char* const kProviderName = "SQLite";

class SqliteSession : public Session {
  public:
    explicit SqliteSession(std::unique_ptr<sqlite::SqliteDatabase> db) : db_(std::move(db)) {}

    std::shared_ptr<ResultSet> Execute(const std::string& jetSql) override {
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
    std::unique_ptr<sqlite::SqliteDatabase> db_;
};

}  // namespace

std::unique_ptr<Session> OpenSqliteSession(const ConnectionText& text, ConnectModeEnum mode) {
    const bool readOnly = mode == adModeRead;
    return std::make_unique<SqliteSession>(
        sqlite::SqliteDatabase::OpenFile(text.Get("Data Source"), readOnly, kProviderName));
}

}  // namespace ado::detail
