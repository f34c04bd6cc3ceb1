// SqliteDatabase, writing rows back: a plain SELECT on one table is prepared
// with that table's rowid in front, so that Recordset::Update can write the
// values assigned to one of its rows back to that row.
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ado/sql_name.h"
#include "ado/sqlite/sqlite_database.h"

namespace ado::sqlite {
namespace {

constexpr com::VARTYPE kBytes = com::VT_ARRAY | com::VT_UI1;

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One token of an SQL text: a word (keyword, name or number), a quoted name or
// text, or one other character. Blanks separate tokens; the texts come from
// the Jet dialect, which has no comments.
struct Token {
    std::string_view text;
    std::size_t offset = 0;
    bool word = false;
};

// The tokens of sql in SQLite's dialect, far enough to find its keywords:
// quoted texts and names ('..', "..", [..], `..`) are never taken for
// keywords, whatever they hold.
std::vector<Token> Tokenize(const std::string& sql) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n) {
        const char c = sql[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            std::size_t j = i + 1;
            while (j < n) {
                if (sql[j] == close) {
                    // A doubled quote stands for itself inside the quotes.
                    if (close != ']' && j + 1 < n && sql[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const std::size_t end = j < n ? j + 1 : n;
            tokens.push_back({std::string_view(sql).substr(i, end - i), i, false});
            i = end;
        } else if (IsWordChar(c)) {
            std::size_t j = i;
            while (j < n && IsWordChar(sql[j])) ++j;
            tokens.push_back({std::string_view(sql).substr(i, j - i), i, true});
            i = j;
        } else {
            tokens.push_back({std::string_view(sql).substr(i, 1), i, false});
            ++i;
        }
    }
    return tokens;
}

bool IsKeyword(const Token& token, const char* keyword) {
    const std::size_t length = std::strlen(keyword);
    return token.word && token.text.size() == length &&
           sqlite3_strnicmp(token.text.data(), keyword, static_cast<int>(length)) == 0;
}

// True when the rows of the SELECT in tokens map one to one onto table rows
// and its ORDER BY names no column by its position, which the rowid put in
// front would shift.
bool KeepsRowsAndOrdinals(const std::vector<Token>& tokens) {
    for (const Token& token : tokens) {
        for (const char* word : {"DISTINCT", "GROUP", "UNION", "INTERSECT", "EXCEPT", "HAVING",
                                 "WINDOW", "OVER", "VALUES"}) {
            if (IsKeyword(token, word)) return false;
        }
    }
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (!IsKeyword(tokens[i], "ORDER") || !IsKeyword(tokens[i + 1], "BY")) continue;
        // Every term of the ORDER BY starts after "BY" or after a comma outside
        // parentheses; a term that is a number is an ordinal. A comma of a
        // LIMIT after it ("LIMIT 5, 10") is refused too, which is merely safe.
        int depth = 0;
        bool termStart = true;
        for (std::size_t j = i + 2; j < tokens.size(); ++j) {
            const Token& token = tokens[j];
            if (termStart && token.word && IsDigit(token.text[0])) return false;
            termStart = false;
            if (token.text == "(") ++depth;
            if (token.text == ")") --depth;
            if (token.text == "," && depth == 0) termStart = true;
        }
    }
    return true;
}

}  // namespace

// For a plain SELECT whose columns all come from one table, the same statement
// with that table's rowid in front, or null. Only texts whose rows map one to
// one onto table rows qualify: no grouping, DISTINCT, compound selects, and no
// ordinal ORDER BY that the extra column would shift.
sqlite3_stmt* SqliteDatabase::PrepareKeyed(const std::string& sql, sqlite3_stmt* plain) {
    const int columns = sqlite3_column_count(plain);
    if (columns == 0 || !sqlite3_stmt_readonly(plain)) return nullptr;
    const std::vector<Token> tokens = Tokenize(sql);
    if (tokens.empty() || !IsKeyword(tokens[0], "SELECT") || !KeepsRowsAndOrdinals(tokens)) {
        return nullptr;
    }
    std::string table;
    for (int c = 0; c < columns; ++c) {
        const char* origin = sqlite3_column_table_name(plain, c);
        const char* database = sqlite3_column_database_name(plain, c);
        if (origin == nullptr || database == nullptr || std::strcmp(database, "main") != 0) {
            return nullptr;
        }
        if (c == 0) table = origin;
        if (table != origin) return nullptr;
    }
    // Unqualified first (it also works through an alias), then qualified by the
    // table for a join whose selected columns all come from that one table.
    const std::size_t afterSelect = tokens[0].offset + tokens[0].text.size();
    sqlite3_stmt* keyed = nullptr;
    for (const std::string& key : {std::string("_rowid_"), QuoteSqlName(table) + "._rowid_"}) {
        const std::string keyedSql = sql.substr(0, afterSelect) + " " + key +
                                     " AS ovex_row_key__," + sql.substr(afterSelect);
        if (sqlite3_prepare_v3(db_, keyedSql.c_str(), static_cast<int>(keyedSql.size()),
                               SQLITE_PREPARE_PERSISTENT, &keyed, nullptr) == SQLITE_OK &&
            keyed != nullptr && sqlite3_column_count(keyed) == columns + 1) {
            break;
        }
        sqlite3_finalize(keyed);
        keyed = nullptr;
    }
    return keyed;
}

namespace {

int BindValue(sqlite3_stmt* stmt, int index, const com::_variant_t& v) {
    switch (v.vartype()) {
        case com::VT_EMPTY:
        case com::VT_NULL:
            return sqlite3_bind_null(stmt, index);
        case com::VT_I2:
        case com::VT_I4:
        case com::VT_I8:
        case com::VT_UI1: {
            com::_variant_t wide;
            v.ChangeTypeTo(com::VT_I8, wide);
            return sqlite3_bind_int64(stmt, index, wide.llVal());
        }
        case com::VT_BOOL:
            return sqlite3_bind_int(stmt, index, v.boolVal() != 0 ? 1 : 0);
        case com::VT_R4:
        case com::VT_R8:
            return sqlite3_bind_double(stmt, index, v.ToDouble());
        case kBytes: {
            const auto& bytes = v.bytes();
            return sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        }
        case com::VT_BSTR:
            return sqlite3_bind_text64(stmt, index, v.bstrVal().data(), v.bstrVal().size(),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
        default: {
            // Currency, decimals and dates go in as their text forms, which the
            // column kinds read back exactly.
            const std::string text = v.ToString();
            return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        }
    }
}

}  // namespace

void SqliteDatabase::UpdateRow(const std::string& table, std::int64_t rowKey,
                               const std::vector<std::string>& columnNames,
                               const std::vector<com::_variant_t>& values) {
    RequireOpen();
    if (!writesAllowed_) {
        throw com::_com_error(com::DB_SEC_E_PERMISSIONDENIED, provider_,
                              "Cannot update. Database or object is read-only.");
    }
    if (columnNames.empty() || columnNames.size() != values.size()) {
        throw com::_com_error(com::E_INVALIDARG, provider_, "No values to write were given.");
    }
    // The results still reading take their rows as they were before the write.
    FinishLiveResults();
    std::string sql = "UPDATE " + QuoteSqlName(table) + " SET ";
    for (std::size_t i = 0; i < columnNames.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += QuoteSqlName(columnNames[i]) + " = ?";
    }
    sql += " WHERE _rowid_ = ?";
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    for (std::size_t i = 0; i < values.size() && rc == SQLITE_OK; ++i) {
        rc = BindValue(stmt, static_cast<int>(i + 1), values[i]);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_bind_int64(stmt, static_cast<int>(values.size() + 1), rowKey);
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        throw MapSqliteError(rc, message, provider_);
    }
    sqlite3_finalize(stmt);
    if (sqlite3_changes(db_) != 1) {
        throw com::_com_error(com::E_FAIL, provider_,
                              "The row to update no longer exists in table '" + table + "'.");
    }
}

}  // namespace ado::sqlite
