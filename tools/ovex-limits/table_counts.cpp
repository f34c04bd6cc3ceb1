#include "table_counts.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>

#include "ado/sql_name.h"
#include "jet_source.h"
#include "tool_error.h"

namespace ovextool {

namespace {

std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::vector<TableCount> CountSqliteTables(const std::string& path) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (rc != SQLITE_OK) {
        throw ToolError("cannot open '" + path +
                        "': " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
    }
    auto query = [&](const std::string& sql, auto onRow) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw ToolError("cannot read '" + path + "': " + sqlite3_errmsg(db.get()));
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
        int step;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW) onRow(stmt);
        if (step != SQLITE_DONE) {
            throw ToolError("cannot read '" + path + "': " + sqlite3_errmsg(db.get()));
        }
    };
    std::vector<TableCount> tables;
    query(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY name",
        [&](sqlite3_stmt* s) {
            tables.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), 0});
        });
    for (TableCount& t : tables) {
        query("SELECT COUNT(*) FROM " + ado::QuoteSqlName(t.name),
              [&](sqlite3_stmt* s) { t.rows = sqlite3_column_int64(s, 0); });
    }
    return tables;
}

}  // namespace

std::vector<TableCount> CountTables(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw ToolError("cannot open '" + path + "': no such file");
    }
    if (LowerExtension(path) == ".mdb") {
        JetSource jet(path);
        std::vector<TableCount> tables;
        for (const std::string& name : jet.UserTables()) {
            tables.push_back({name, jet.CountRows(name)});
        }
        return tables;
    }
    return CountSqliteTables(path);
}

}  // namespace ovextool
