// What a provider offers the connection object: one open database that runs
// Jet SQL texts and returns their results, whole or (the SQLite provider's
// queries inside a request or transaction) captured row by row as a reader
// moves onto them (RowFeed). Each provider translates the text
// into SQLite's dialect itself (ado/jetsql/) and lives in a folder of its own:
// sqlite/ runs it on a SQLite file, with SQLite's codes mapped in
// sqlite_errors.cpp; jet/ runs it on an in-memory SQLite mirror of the Jet
// file, filled by a reader process; sqlserver/ opens a .mdf data file that
// holds a SQLite database with the SQLite provider's session. Not installed;
// nothing outside platform/ado sees it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <new>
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

// The columns of a result, as they were declared. A prepared statement's
// results share one list, made when the statement is described and never
// changed after: a result keeps the list it was made with when its statement
// is described anew. The kinds a result's values tell of its columns without
// a declared type are the result's own (ResultSet::ColumnType).
class ColumnList {
  public:
    ColumnList() = default;
    ColumnList(std::vector<ColumnInfo> list)
        : list_(std::make_shared<const std::vector<ColumnInfo>>(std::move(list))),
          serial_(NextSerial()) {}
    ColumnList(std::initializer_list<ColumnInfo> list)
        : ColumnList(std::vector<ColumnInfo>(list)) {}
    const std::vector<ColumnInfo>& list() const { return list_ ? *list_ : None(); }
    operator const std::vector<ColumnInfo>&() const { return list(); }
    std::size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return size() == 0; }
    const ColumnInfo& operator[](std::size_t i) const { return (*list_)[i]; }
    // The list's own number in the process, shared by its copies only, so
    // that two results whose lists have one serial have the same columns
    // (Recordset::ColumnListSerial); 0 for no list.
    std::uint64_t serial() const { return serial_; }

  private:
    static std::uint64_t NextSerial() {
        static std::atomic<std::uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    static const std::vector<ColumnInfo>& None() {
        static const std::vector<ColumnInfo> none;
        return none;
    }
    std::shared_ptr<const std::vector<ColumnInfo>> list_;
    std::uint64_t serial_ = 0;
};

// One value of a result, kept by kind: the kinds SQLite stores (integers,
// reals, texts) and the other fixed-size numbers (dates, currency, booleans,
// 16-bit integers, bytes, singles) in the cell itself or in the result's text
// bytes; what is not a fixed-size number (decimals, bytes, values assigned by
// a caller) as a variant beside the cells. A variant is made only when a
// reader asks for one. Each kind gives back the VARTYPE it was captured as: a
// date stays a date though its cell holds a double.
// A cell made by value-initialisation (Cell()) is NULL.
struct Cell {
    enum Kind : std::uint8_t {
        kNull,
        kInt32,
        kInt64,
        kDouble,
        kText,
        kVariant,
        kInt16,     // VT_I2, in integer
        kByte,      // VT_UI1, in integer
        kSingle,    // VT_R4, in single
        kBool,      // VT_BOOL, in integer: VARIANT_TRUE or VARIANT_FALSE
        kCurrency,  // VT_CY, in integer: the value times 10,000
        kDate,      // VT_DATE, in real: days since 1899-12-30
    };
    Kind kind;
    std::uint32_t length;  // bytes of a text
    union {
        std::int64_t integer;
        double real;
        float single;
        const char* text;    // of a text, in the result's TextStore
        std::size_t offset;  // of a variant in ResultSet::variants
    };
};

// The cells of a result, one row after another, in chunks that never move
// once made: a large result grows by a chunk at a time rather than by a copy
// of all it holds, so its peak is about its size. The first chunk alone
// grows (by copies) until it is whole, so a small result takes little. A run
// of cells is appended as room, which the provider then writes one by one,
// with no check for room per cell and nothing written twice.
class CellStore {
  public:
    CellStore() = default;
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;
    ~CellStore();
    Cell& operator[](std::size_t i) { return chunks_[i >> kChunkShift][i & kChunkMask]; }
    const Cell& operator[](std::size_t i) const {
        return chunks_[i >> kChunkShift][i & kChunkMask];
    }
    std::size_t size() const { return size_; }
    // The count cells from i on when they lie side by side (in one chunk),
    // as a row mostly does; null when they do not.
    const Cell* Run(std::size_t i, std::size_t count) const {
        return (i & kChunkMask) + count <= kChunkCells ? &(*this)[i] : nullptr;
    }
    // Room for cells: the first chunk made as large as they need, up to
    // whole, and the table of chunks for the rest.
    void reserve(std::size_t cells) {
        if (cells > capacity_) ReserveMore(cells);
    }
    // A NULL cell at the end.
    Cell& emplace_back() {
        std::size_t got;
        Cell& cell = *Append(1, &got);
        cell = Cell();
        return cell;
    }
    // Room for up to count cells at the end, side by side, not written yet:
    // all count when the chunk at the end has room for them, as it mostly
    // has, else what it has left or the first of a new chunk (*got, at least
    // one when count is not 0). The caller writes each before anything reads
    // it, and appends the rest of its run again.
    Cell* Append(std::size_t count, std::size_t* got) {
        if (count > static_cast<std::size_t>(end_ - free_)) return AppendAcross(count, got);
        *got = count;
        return Take(count);
    }
    // Drops the cells from count on (a row that could not be captured whole).
    void Truncate(std::size_t count);

  private:
    static constexpr std::size_t kChunkShift = 12;  // 4,096 cells, 64 KB
    static constexpr std::size_t kChunkCells = std::size_t{1} << kChunkShift;
    static constexpr std::size_t kChunkMask = kChunkCells - 1;
    Cell* Take(std::size_t count) {
        Cell* at = free_;
        free_ += count;
        size_ += count;
        return at;
    }
    Cell* AppendAcross(std::size_t count, std::size_t* got);
    void ReserveMore(std::size_t cells);
    void GrowFirstChunk(std::size_t atLeast);
    void AddChunk();
    std::unique_ptr<Cell[]> first_;
    Cell* firstOnly_[1] = {};   // the table while the first chunk is the only one
    std::vector<Cell*> table_;  // every chunk once there are more (owns those after the first)
    Cell* const* chunks_ = firstOnly_;
    Cell* free_ = nullptr;  // the next cell of the chunk at the end
    Cell* end_ = nullptr;   // the end of that chunk
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The bytes of a result's texts, in blocks that never move once written: a
// text read from one row stays where it is while further rows are captured.
class TextStore {
  public:
    TextStore() = default;
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;
    // Room for about bytes before the first block fills.
    void Reserve(std::size_t bytes);
    // A copy of the length bytes at text, kept as long as the store.
    const char* Keep(const char* text, std::size_t length) {
        if (length > room_) NewBlock(length);
        char* at = free_;
        if (length != 0) std::memcpy(at, text, length);
        free_ += length;
        room_ -= length;
        bytes_ += length;
        return at;
    }
    std::size_t Bytes() const { return bytes_; }

  private:
    void NewBlock(std::size_t atLeast);
    // The first block, then the others: most results need one.
    std::unique_ptr<char[]> first_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = empty_;
    std::size_t room_ = 0;
    std::size_t lastBlock_ = 0;
    std::size_t bytes_ = 0;
    char empty_[1] = {};
};

// The variants of a result, in blocks that never move once made, for the
// same reason. A block's slots are made only as variants are kept in them.
class VariantStore {
  public:
    VariantStore() = default;
    VariantStore(const VariantStore&) = delete;
    VariantStore& operator=(const VariantStore&) = delete;
    ~VariantStore();
    com::_variant_t& operator[](std::size_t i) { return *Slot(i); }
    const com::_variant_t& operator[](std::size_t i) const {
        return *const_cast<VariantStore*>(this)->Slot(i);
    }
    std::size_t size() const { return size_; }
    void push_back(com::_variant_t value);

  private:
    static constexpr std::size_t kBlock = 16;
    struct Block {
        alignas(com::_variant_t) unsigned char bytes[kBlock * sizeof(com::_variant_t)];
    };
    com::_variant_t* Slot(std::size_t i) {
        Block& block = i < kBlock ? *first_ : *blocks_[i / kBlock - 1];
        return std::launder(reinterpret_cast<com::_variant_t*>(block.bytes) + i % kBlock);
    }
    // The first block, then the others: most results need one at most.
    std::unique_ptr<Block> first_;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::size_t size_ = 0;
};

struct ResultSet;

// Where the rows of a result not captured yet come from: a statement still
// being stepped. The provider owns it and keeps it until the result has all
// its rows, or the result lets go of it first (ResultSet::StopFeed).
//
// A forward-only result read in place (ResultSet::inPlace) holds no rows:
// its current row, the last one stepped, is read from the statement column
// by column, and stepping on drops it. Stepping past the last row ends the
// feed; when the provider finishes the result early, the feed captures the
// current row and every later one and the result is held as any other.
class RowFeed {
  public:
    // Captures rows into result until it holds row, or until there are no
    // more: the feed has then finished and let go of result (result.feed is
    // null). Returns whether result holds row. A failure is kept in
    // result.failure after the feed lets go, then thrown: com::_com_error as
    // the provider maps it, std::bad_alloc. For a result read in place, row
    // is at most rowCount: the statement steps onto it and holds it.
    virtual bool CaptureUpTo(ResultSet& result, std::size_t row) = 0;
    // Lets go of result without capturing more rows.
    virtual void Stop(ResultSet& result) noexcept = 0;

    // The current row of a result read in place, for a column inside it.
    // ReadInPlace describes a number or a text as Recordset::ReadFieldAt
    // does (the text the statement's own until it steps), or gives false for
    // a value of another kind, which ValueInPlace makes as a variant. Throws
    // std::bad_alloc.
    virtual bool ReadInPlace(std::size_t column, FieldView* out) = 0;
    virtual com::_variant_t ValueInPlace(std::size_t column) = 0;
    // Recordset::ReadRealsAt on the current row of a result read in place.
    virtual std::size_t ReadRealsInPlace(const std::int32_t* columns, std::size_t count,
                                         double whenNull, double* out) noexcept = 0;
    // Recordset::ReadFieldsAt on the current row of a result read in place.
    virtual std::size_t ReadFieldsInPlace(const std::int32_t* columns, std::size_t count,
                                          FieldView* out) noexcept = 0;

  protected:
    ~RowFeed() = default;
};

// A result, row-major: cell (row, column) is
// cells[(row - firstRow) * columns.size() + column]. Rows are held from
// firstRow (0 but for a forward-only result captured from its current row)
// to rowCount; while feed is set more may follow, captured as a reader moves
// onto them (HasRow). Rows once captured stay, so a second walk never runs
// the query again. While inPlace is set the result holds no rows: the last of
// its rowCount rows is the feed's current row, read from the statement.
struct ResultSet {
    ResultSet() = default;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;
    ~ResultSet() { StopFeed(); }

    ColumnList columns;
    CellStore cells;
    TextStore texts;        // the bytes of every text cell
    VariantStore variants;  // the values of kVariant cells
    std::size_t rowCount = 0;
    std::size_t firstRow = 0;  // the row of the first cells held
    // Set while rows remain to be captured; null once the result is whole.
    RowFeed* feed = nullptr;
    // Set while the feed's current row is the result's last row and nothing
    // is captured (a forward-only result on a live statement).
    bool inPlace = false;
    // What ended the feed before its last row; thrown again to every reader
    // that moves past the rows captured.
    std::exception_ptr failure;
    // Columns without a declared type whose kind no captured value has told
    // yet (ColumnType, NoteKinds).
    std::size_t unknownKinds = 0;
    static constexpr std::size_t kFirstColumns = 64;
    std::uint64_t unknownAmongFirst = 0;  // bit c: column c (< 64) is of unknown kind

    // Whether row exists, capturing rows up to it from the feed. Throws what
    // the feed met (failure).
    bool HasRow(std::size_t row) { return row < rowCount || CaptureUpTo(row); }
    // Lets go of the feed without capturing more (a result closed early).
    void StopFeed() noexcept {
        if (feed != nullptr) feed->Stop(*this);
    }
    // A column's kind: the declared one, or for a column without (an
    // expression) the kind of its first value that is not NULL over the whole
    // result, capturing rows until one tells it; VT_EMPTY when none does.
    com::VARTYPE ColumnType(std::size_t column);
    // Counts the columns without a declared type (unknownKinds, unknownAmongFirst).
    static void CountUnknownKinds(const std::vector<ColumnInfo>& columns, std::size_t* count,
                                  std::uint64_t* amongFirst);
    // Gives the columns still of unknown kind the kind of their value in row,
    // as the feed or a provider captures it.
    void NoteKinds(std::size_t row);

    void AddNull() { cells.emplace_back(); }
    void AddInteger(std::int64_t value);  // kInt32 when it fits in 32 bits
    void AddReal(double value);
    void AddText(const char* text, std::size_t length);
    void AddText(const std::string& text) { AddText(text.data(), text.size()); }
    // A value of any kind: a date, currency, boolean, VT_I2, VT_UI1 or VT_R4
    // into the cell, anything else (decimals, bytes, texts, and the plain
    // kinds as variants) as a variant.
    void AddVariant(com::_variant_t value);
    // Writes value into cell as AddVariant keeps it.
    void Keep(Cell& cell, com::_variant_t value);
    // Replaces a cell by a variant (an assigned value).
    void SetVariant(std::size_t cell, com::_variant_t value);
    // The cell's value as a variant: VT_NULL, the kind the cell keeps, or the kept variant.
    com::_variant_t ValueOf(std::size_t cell) const;
    com::VARTYPE KindOf(std::size_t cell) const;       // what ValueOf would give; VT_NULL for NULL
    std::string_view TextOf(std::size_t cell) const {  // for a kText cell
        return std::string_view(cells[cell].text, cells[cell].length);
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

  private:
    // HasRow for a row not captured (yet).
    bool CaptureUpTo(std::size_t row);
    // The kind told of a column without a declared type; VT_EMPTY while untold.
    com::VARTYPE ToldKind(std::size_t column) const {
        if (column < kFirstColumns) return toldKinds_[column];
        const std::size_t later = column - kFirstColumns;
        return later < laterKinds_.size() ? laterKinds_[later] : com::VARTYPE{com::VT_EMPTY};
    }
    void Tell(std::size_t column, com::VARTYPE kind);

    // The kinds told so far, this result's alone (columns is shared with the
    // statement's other results): of the first kFirstColumns columns here,
    // of the others in laterKinds_, made when the first of them is told.
    com::VARTYPE toldKinds_[kFirstColumns] = {};
    std::vector<com::VARTYPE> laterKinds_;
};

class Session {
  public:
    virtual ~Session() = default;
    // Runs one statement in the Jet dialect. Throws com::_com_error. The
    // result may come with a feed (RowFeed) that the session finishes before
    // anything that would let the data change under it or keep a lock
    // outside a request: the request's or a transaction's end, a write,
    // UpdateRow, Close.
    virtual std::shared_ptr<ResultSet> Execute(const std::string& jetSql) = 0;
    // As Execute, for a reader that moves forward only and assigns nothing,
    // so that no row needs to stay once read: the result may be read in
    // place (RowFeed::ReadInPlace), and a column without a declared kind
    // keeps it unknown (ColumnInfo::type VT_EMPTY) whatever its values. A
    // provider that cannot read in place gives a result as Execute does,
    // without learning kinds.
    virtual std::shared_ptr<ResultSet> ExecuteForwardOnly(const std::string& jetSql) = 0;
    // Nested transactions; BeginTrans returns the new level.
    virtual std::int32_t BeginTrans() = 0;
    virtual void CommitTrans() = 0;
    virtual void RollbackTrans() = 0;
    // Bracket one request of a host (Connection::BeginRequest). A provider
    // whose data can change under it reads the request's statements in one
    // snapshot; the others need do nothing. EndRequest never throws.
    virtual void BeginRequest(RequestStatements) {}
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
