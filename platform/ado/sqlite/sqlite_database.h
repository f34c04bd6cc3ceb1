// One SQLite handle as the SQLite-based providers use it: opened on a file or
// in memory, with the Jet SQL functions registered, running one translated
// statement at a time into a ResultSet (whole, or read on demand inside a
// request or transaction on a file), with every SQLite failure mapped to a
// com::_com_error in one place (sqlite_errors.cpp).
//
// Value kinds of a result. A column's declared type (as written in CREATE
// TABLE, compared ignoring case) picks the kind its stored values come back as:
//
//   declared type contains           kind         stored value read as
//   BOOL, BIT, YESNO                 VT_BOOL      integer: non-zero is VARIANT_TRUE
//   DATE, TIME (DATETIME, TIMESTAMP) VT_DATE      canonical date text or a day count;
//                                                 other text stays VT_BSTR
//   CURRENCY, MONEY                  VT_CY        number, in units of 1/10000
//   DECIMAL, NUMERIC                 VT_DECIMAL   exact decimal text or a number
//   BYTE, TINYINT                    VT_UI1       integer 0..255 (else as INTEGER)
//   SMALLINT, SHORT                  VT_I2        integer that fits (else as INTEGER)
//   SINGLE, FLOAT4                   VT_R4        number
//   anything else, or no declared type (expressions):
//     INTEGER -> VT_I4 when it fits in 32 bits, else VT_I8; REAL -> VT_R8;
//     TEXT -> VT_BSTR; BLOB -> bytes (VT_ARRAY | VT_UI1)
//   NULL is VT_NULL in every column. Column names keep their case.
// SQLite gives DECIMAL and NUMERIC columns numeric affinity, which stores
// '123.4500' as the number 123.45; declare "DECIMAL TEXT" to keep the digits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ado/provider.h"
#include "ado/sqlite/sqlite_literals.h"
#include "ado/sqlite/text_cache.h"
#include "com/com_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ado::sqlite {

class SqliteDatabase {
  public:
    // Opens an existing database file. providerName becomes the source text of
    // every error this handle raises (e.g. "SQLite"). With readOnly the file is
    // opened read-only and the handle refuses every write, ATTACH and extension
    // loading; nothing is created next to the file. Throws com::_com_error
    // E_FAIL: "Could not find file '<path>'." for a missing file,
    // "Unrecognized database format '<path>'." for an empty file or one that is
    // not a SQLite database, SQLite's own text when the file is busy or locked.
    static std::unique_ptr<SqliteDatabase> OpenFile(const std::string& path, bool readOnly,
                                                    const std::string& providerName);
    // Opens a private, writable in-memory database (for mirrors of other formats).
    static std::unique_ptr<SqliteDatabase> OpenMemory(const std::string& providerName);

    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // How Run hands back the rows of a query.
    enum class Rows {
        kWhole,  // every row, the statement finished
        // Inside a request or a transaction on a file: the first row, the
        // others captured as a reader moves onto them (ResultSet::feed), the
        // statement left where it stopped until then. Elsewhere as kWhole.
        kOnDemand,
        // For a reader that moves forward only: inside a request or a
        // transaction on a file, no row held, the current one read from the
        // statement in place (ResultSet::inPlace) and dropped by the next
        // step; elsewhere as kWhole. Either way no kind is learnt from the
        // rows (a column without a declared type stays VT_EMPTY).
        kForwardOnly,
    };
    // Runs exactly one statement already in SQLite's dialect and returns its
    // result (no columns and no rows for a statement that returns none).
    // Prepared statements are cached: a query's literals that can be bound
    // (sqlite_literals.h) are lifted out, so that texts differing only in
    // those values share one statement, run with the values bound; a text
    // whose lifted form does not prepare is prepared as it stands, so that
    // SQLite's message names what the caller wrote. Throws com::_com_error mapped by
    // MapSqliteError; a second statement in the text is refused
    // (DB_E_ERRORSINCOMMAND). *changes, when given, receives the rows changed.
    //
    // A result read on demand holds its statement, and with it the file's
    // shared lock, only while the request or transaction lasts: every such
    // result takes its remaining rows, and its statement is reset, before
    // EndRequest, CommitTrans or RollbackTrans, before any statement that is
    // not a query (a write, a transaction statement), UpdateRow, a reopen of
    // the file, and before its own text runs again (a result read in place
    // captures its current row first, then the rest). A failure met then is
    // kept in the result and thrown to the reader that moves onto the row it
    // stopped at. A result closed or dropped before its end resets its
    // statement; Close lets every one go.
    std::shared_ptr<detail::ResultSet> Run(const std::string& sqliteSql,
                                           std::int64_t* changes = nullptr,
                                           Rows rows = Rows::kWhole);
    // Translates a Jet SQL text (ado::jetsql::TranslateToSqlite), then Run.
    std::shared_ptr<detail::ResultSet> Execute(const std::string& jetSql,
                                               std::int64_t* changes = nullptr,
                                               Rows rows = Rows::kWhole);

    // Nested transactions as savepoints. BeginTrans returns the new level (1 for
    // the outermost); CommitTrans / RollbackTrans end the innermost and throw
    // ADO_E_ILLEGAL_OPERATION when none is open.
    std::int32_t BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    std::int32_t TransactionLevel() const { return static_cast<std::int32_t>(savepoints_); }

    // Brackets one request of a host, so that all its statements read one
    // state of the database: BeginRequest opens a savepoint level (the
    // outermost one is the read transaction; under a transaction the caller
    // holds it nests), EndRequest releases it and every level opened after it.
    // Before that, outside any transaction, BeginRequest compares the file's
    // identity (device, inode, size, modification and change times) with what
    // it was when this handle last read it: a file replaced or rewritten in
    // place without SQLite's locks (a copy over it) keeps pages in SQLite's
    // cache that no longer match it, so the handle then opens the file afresh.
    // In a request of one statement (RequestStatements::kOne) Run or Execute
    // a second time throws ADO_E_ILLEGAL_OPERATION. Outside any transaction
    // it checks the file the same way but opens no level: SQLite runs a
    // statement outside a transaction as a read transaction of its own, which
    // lasts while the statement is active, so its rows are still read on
    // demand, and closing its result or the request's end ends it. Under a
    // transaction it opens its level as a request of several does.
    // BeginRequest throws com::_com_error (the open's errors when the file
    // cannot be opened again; the handle then stays as it was). EndRequest
    // never throws; a transaction SQLite has already ended leaves no level open.
    void BeginRequest(ado::RequestStatements statements = ado::RequestStatements::kSeveral);
    void EndRequest() noexcept;

    // Assigns values to the named columns of the row with that rowid (a key in
    // ResultSet::rowKeys, which a writable handle fills for a plain SELECT on one
    // table). Throws DB_SEC_E_PERMISSIONDENIED on a read-only handle, E_FAIL
    // when the row is gone, and the mapped SQLite error when the write fails.
    void UpdateRow(const std::string& table, std::int64_t rowKey,
                   const std::vector<std::string>& columnNames,
                   const std::vector<com::_variant_t>& values);

    // Refuses (or again allows) writes through this handle, as readOnly does
    // for files; a mirror fills its tables first, then turns writes off.
    void SetWritesAllowed(bool allowed);
    bool WritesAllowed() const { return writesAllowed_; }

    // Closes the handle; later calls throw ADO_E_OBJECT_CLOSED. Idempotent.
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    sqlite3* handle() const { return db_; }
    const std::string& providerName() const { return provider_; }

    // Raises the mapped error for rc on this handle (message from sqlite3_errmsg).
    [[noreturn]] void Fail(int rc) const;

  private:
    // What a file was when a handle last read it; all zero for memory databases.
    struct FileStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified[2] = {0, 0};  // seconds, nanoseconds
        std::int64_t changed[2] = {0, 0};
        bool operator==(const FileStamp& other) const;
    };
    // Opens the file at path after checking that it is a SQLite database, and
    // reads its schema, waiting up to busyTimeoutMs for a lock; stamp receives
    // its identity from before the first read.
    static sqlite3* OpenCheckedFile(const std::string& path, bool readOnly,
                                    const std::string& providerName, int busyTimeoutMs,
                                    FileStamp* stamp);
    static bool StampFile(const std::string& path, FileStamp* stamp);

    SqliteDatabase(sqlite3* db, std::string providerName, bool writesAllowed);
    // A database over the open handle db, configured; the handle is closed
    // on any failure, memory running out included, so that none is left open.
    static std::unique_ptr<SqliteDatabase> Adopt(sqlite3* db, const std::string& providerName,
                                                 bool writesAllowed);
    // Error codes, guard and functions of a new handle; closes it and throws on failure.
    void Configure();
    // Replaces the handle by a fresh one on the same file.
    void Reopen();
    // A cached statement; a keyed one has the rowid of its table added as
    // column 0, so that its rows can be written back.
    struct Statement;
    // A statement's result read on demand, between its first row and its
    // last; part of the statement, which has at most one such result.
    class LiveFeed final : public detail::RowFeed {
      public:
        // Steps the statement until into holds row or the statement ends.
        bool CaptureUpTo(detail::ResultSet& into, std::size_t row) override;
        void Stop(detail::ResultSet& into) noexcept override { db->EndFeed(*this, into); }
        bool ReadInPlace(std::size_t column, FieldView* out) override;
        com::_variant_t ValueInPlace(std::size_t column) override;
        std::size_t ReadRealsInPlace(const std::int32_t* columns, std::size_t count,
                                     double whenNull, double* out) noexcept override;
        std::size_t ReadFieldsInPlace(const std::int32_t* columns, std::size_t count,
                                      FieldView* out) noexcept override;

        SqliteDatabase* db = nullptr;
        Statement* statement = nullptr;
        detail::ResultSet* result = nullptr;  // null while none reads from the statement
    };
    struct Statement {
        sqlite3_stmt* stmt = nullptr;
        LiveFeed live;
        bool keyed = false;
        // The text whose values are bound (BoundText::id); 0 for none.
        std::uint64_t boundFor = 0;
        std::size_t lastRowCount = 0;
        std::size_t lastTextBytes = 0;
        // What each result column is, worked out at the first run and again
        // whenever SQLite has prepared the statement anew (after a schema
        // change), which its count of re-preparations tells.
        detail::ColumnList columns;  // shared with every result
        std::vector<int> kinds;      // ColumnKind of each column
        // The columns without a declared type (ResultSet::unknownKinds).
        std::size_t unknownKinds = 0;
        std::uint64_t unknownAmongFirst = 0;
        int reprepares = -1;
        bool uniqueColumnNames = false;
    };
    Statement& Prepare(const std::string& sql);
    // A text as it runs: the statement it is found by in statements_ (its
    // lifted shape, or the text itself) and the values bound before it runs.
    struct BoundText {
        std::string key;
        std::vector<LiftedValue> values;  // empty when nothing is lifted
        std::uint64_t id = 0;             // this text's own number on the handle
    };
    // Lifts sqliteSql's literals into *text and returns the statement of its
    // shape, prepared if need be; the text's own statement when nothing can
    // be lifted or the shape does not prepare. Throws as Prepare.
    Statement& PrepareText(const std::string& sqliteSql, BoundText* text);
    // The same for a Jet text, lifted before its translation; the text's own
    // translation when nothing can be lifted or its shape does not translate.
    Statement& PrepareJet(const std::string& jetSql, BoundText* text);
    // Binds text's values to prepared (unless they are bound already), then
    // RunPrepared. A shape that SQLite had to prepare anew, for a schema that
    // now holds an index a literal's value could choose, is dropped and the
    // text, written in sql in dialect, run as it stands instead.
    std::shared_ptr<detail::ResultSet> RunBound(Statement& prepared, const BoundText& text,
                                                std::int64_t* changes, Rows rows,
                                                const std::string& sql, SqlDialect dialect);
    // Each real's value as SQLite's parser reads its digits; false when one cannot be read.
    bool ReadReals(std::vector<LiftedValue>* values);
    // Whether the database has no partial index and no index on an
    // expression, which a literal of a query could select.
    bool ShapesAllowed();
    void FinalizeHelpers();
    // Run on a statement Prepare gave.
    std::shared_ptr<detail::ResultSet> RunPrepared(Statement& prepared, std::int64_t* changes,
                                                   Rows rows);
    static bool DescriptionHolds(const Statement& prepared, sqlite3_stmt* stmt, int columnCount);
    static void Describe(Statement& prepared, sqlite3_stmt* stmt, int first, int columnCount);
    sqlite3_stmt* PrepareOne(const std::string& sql);
    sqlite3_stmt* PrepareKeyed(const std::string& sql, sqlite3_stmt* plain);
    void ClearStatements();
    // Captures the current row of prepared into result.
    static void CaptureRow(const Statement& prepared, detail::ResultSet& result);
    // Makes result read the rest of its rows from prepared's statement.
    void Attach(Statement& prepared, detail::ResultSet& result);
    // Resets the feed's statement and lets its result go (the feed is destroyed).
    void EndFeed(LiveFeed& feed, detail::ResultSet& result) noexcept;
    // Gives one live result, or every one, its remaining rows (a failure
    // kept in the result) and resets their statements; one read in place
    // captures its current row first.
    void Finish(LiveFeed& feed) noexcept;
    void FinishLiveResults() noexcept;
    // Lets every live result go with the rows it has (the handle closes).
    void DropLiveResults() noexcept;
    enum SavepointVerb { kSavepoint, kRelease, kRollbackTo, kSavepointVerbs };
    // Runs "SAVEPOINT", "RELEASE" or "ROLLBACK TO" on the savepoint of level,
    // each prepared once per level and handle.
    void RunSavepoint(SavepointVerb verb, std::size_t level);
    void ClearSavepointStatements();
    void RequireOpen() const;
    // Counts a statement of a request of one statement; throws for a second.
    void CountRequestStatement();
    // Whether the file stays as it is between two steps of a query: inside a
    // transaction, or while the one statement of a request runs.
    bool SnapshotHeld() const {
        return (savepoints_ > 0 || oneStatementRequest_) && !path_.empty();
    }

    sqlite3* db_ = nullptr;
    std::string provider_;
    bool writesAllowed_ = true;
    std::size_t savepoints_ = 0;
    std::vector<std::array<sqlite3_stmt*, kSavepointVerbs>> savepointStatements_;
    // The level that BeginRequest opened; 0 outside a request and in a
    // request of one statement outside a transaction, which opens none.
    std::size_t requestLevel_ = 0;
    bool oneStatementRequest_ = false;
    bool requestStatementRun_ = false;
    std::string path_;  // empty for memory databases
    bool readOnlyFile_ = false;
    FileStamp stamp_;
    // Statements and translations kept: enough for every text a host's
    // requests use, their shapes even more.
    static constexpr std::size_t kCachedTexts = 64;
    TextCache<Statement> statements_{kCachedTexts};
    // Run once per handle when needed: SQLite's reading of a real's digits,
    // and the check of ShapesAllowed.
    sqlite3_stmt* realReader_ = nullptr;
    sqlite3_stmt* indexCheck_ = nullptr;
    // The results still reading from a statement (few: a query and the ones
    // a reader runs while walking it).
    std::vector<LiveFeed*> live_;
    // Jet texts already translated (the translation depends on the text
    // alone), each with its statement and values, so that a text run again
    // is looked up once and not a second time by its translation.
    struct Translation {
        BoundText text;
        Statement* statement = nullptr;  // in statements_ while preparedAt is statementsDropped_
        std::uint64_t preparedAt = 0;
    };
    TextCache<Translation> translations_{kCachedTexts};
    // The translations of Jet shapes (empty for one the translation refuses).
    TextCache<std::string> jetShapes_{kCachedTexts};
    std::uint64_t statementsDropped_ = 0;  // counts statements dropped and ClearStatements
    std::uint64_t lastTextId_ = 0;
};

// The one mapping of SQLite result codes and messages to result codes:
// syntax errors DB_E_ERRORSINCOMMAND, unknown table DB_E_NOTABLE, unknown column
// DB_E_BADCOLUMNID, refused writes DB_SEC_E_PERMISSIONDENIED, everything else
// E_FAIL. The source text is providerName; the description carries message.
com::_com_error MapSqliteError(int rc, const std::string& message, const std::string& providerName);

}  // namespace ado::sqlite
