// What a provider offers the connection object: one open database that runs
// Jet SQL texts and returns whole results. Each provider translates the text
// into SQLite's dialect itself (ado/jetsql/) and lives in a folder of its own:
// sqlite/ runs it on a SQLite file, with SQLite's codes mapped in
// sqlite_errors.cpp; jet/ runs it on an in-memory SQLite mirror of the Jet
// file, filled by a reader process; sqlserver/ opens a .mdf data file that
// holds a SQLite database with the SQLite provider's session. Not installed;
// nothing outside platform/ado sees it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ado/ado.h"
#include "ado/connection_text.h"
#include "com/variant.h"

namespace ado::detail {

struct ColumnInfo {
    std::string name;   // as the database spells it
    com::VARTYPE type;  // declared kind; VT_EMPTY when unknown
};

// One value of a result, kept by kind: the kinds SQLite stores (integers,
// reals, texts) in the cell itself or in the result's text bytes, every other
// kind (dates, currency, decimals, booleans, bytes, values assigned by a
// caller) as a variant beside the cells. A variant is made only when a reader
// asks for one.
struct Cell {
    enum Kind : std::uint8_t { kNull, kInt32, kInt64, kDouble, kText, kVariant };
    Kind kind = kNull;
    std::uint32_t length = 0;  // bytes of a text
    union {
        std::int64_t integer;
        double real;
        std::size_t offset;  // of a text in ResultSet::texts; of a variant in variants
    };
    Cell() : integer(0) {}
};

// A whole result, row-major: cell (row, column) is cells[row * columns.size() + column].
struct ResultSet {
    std::vector<ColumnInfo> columns;
    std::vector<Cell> cells;
    std::string texts;                      // the bytes of every text cell, one after another
    std::vector<com::_variant_t> variants;  // the values of kVariant cells
    std::size_t rowCount = 0;

    void AddNull() { cells.emplace_back(); }
    void AddInteger(std::int64_t value);  // kInt32 when it fits in 32 bits
    void AddReal(double value);
    void AddText(const char* text, std::size_t length);
    void AddText(const std::string& text) { AddText(text.data(), text.size()); }
    void AddVariant(com::_variant_t value);
    // Replaces a cell by a variant (an assigned value).
    void SetVariant(std::size_t cell, com::_variant_t value);
    // The cell's value as a variant: VT_NULL, VT_I4, VT_I8, VT_R8, VT_BSTR or the kept one.
    com::_variant_t ValueOf(std::size_t cell) const;
    com::VARTYPE KindOf(std::size_t cell) const;       // what ValueOf would give; VT_NULL for NULL
    std::string_view TextOf(std::size_t cell) const {  // for a kText cell
        return std::string_view(texts).substr(cells[cell].offset, cells[cell].length);
    }

    // For Recordset::Update: the one table the rows come from and each row's
    // key (rowid), or an empty table name when the result cannot be traced.
    std::string sourceTable;
    std::vector<std::int64_t> rowKeys;
    // The table column behind each result column (parallel to columns; an empty
    // name for a computed column), or empty when sourceTable is empty.
    std::vector<std::string> sourceColumns;
    // Rows changed by a statement that changes rows; -1 when not known.
    std::int64_t recordsAffected = -1;
    // True when no two columns share a name (ignoring ASCII case); lets a
    // name lookup start anywhere. False when a provider has not checked.
    bool uniqueColumnNames = false;
};

class Session {
  public:
    virtual ~Session() = default;
    // Runs one statement in the Jet dialect. Throws com::_com_error.
    virtual std::shared_ptr<ResultSet> Execute(const std::string& jetSql) = 0;
    // Nested transactions; BeginTrans returns the new level.
    virtual std::int32_t BeginTrans() = 0;
    virtual void CommitTrans() = 0;
    virtual void RollbackTrans() = 0;
    // Bracket one request of a host (Connection::BeginRequest). A provider
    // whose data can change under it reads the request's statements in one
    // snapshot; the others need do nothing. EndRequest never throws.
    virtual void BeginRequest() {}
    virtual void EndRequest() noexcept {}
    // Writes assigned values of one row back; throws when the session is read-only
    // or the table cannot be written.
    virtual void UpdateRow(const std::string& table, std::int64_t rowKey,
                           const std::vector<std::string>& columnNames,
                           const std::vector<com::_variant_t>& values) = 0;
    // The database's user tables (no system or internal table, no view), by
    // name as the database spells it, in the database's own order.
    virtual std::vector<std::string> TableNames() = 0;
    // The columns of one user table (its name matched as a query would match
    // it), in their order, with their declared kinds. Throws DB_E_NOTABLE when
    // there is no such table.
    virtual std::vector<ColumnInfo> TableColumns(const std::string& table) = 0;
    virtual void Close() = 0;
};

// Provider entry points; each throws com::_com_error when the database cannot be opened.
std::unique_ptr<Session> OpenSqliteSession(const ConnectionText& text, ConnectModeEnum mode);
// Jet 3, Jet 4 and ACE files ("Microsoft.Jet.OLEDB.4.0", "Microsoft.ACE.OLEDB.12.0").
std::unique_ptr<Session> OpenJetSession(const ConnectionText& text, ConnectModeEnum mode);
std::unique_ptr<Session> OpenSqlServerSession(const ConnectionText& text, ConnectModeEnum mode);

}  // namespace ado::detail
