// The state behind the data-access objects, shared by connection.cpp and
// recordset.cpp. Not installed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "ado/provider.h"
#include "com/com_error.h"

namespace ado::detail {

struct ConnectionState {
    ConnectModeEnum mode = adModeUnknown;
    std::unique_ptr<Session> session;  // null while closed
    // Counts opens, so that a recordset made before a Close (and a later Open)
    // knows that its connection has gone.
    std::uint64_t generation = 0;
    std::function<void(const std::string&)> trace;

    bool IsOpen() const { return session != nullptr; }
};

// Errors of the objects themselves, with their fixed descriptions.
[[noreturn]] void ThrowObjectClosed(const char* source);
[[noreturn]] void ThrowRecordsetClosed();  // ThrowObjectClosed for "ADODB.Recordset"
[[noreturn]] void ThrowNoCurrentRecord();
[[noreturn]] void ThrowItemNotFound(const std::string& name);
[[noreturn]] void ThrowForwardOnly(const char* what);  // DB_E_NOTSUPPORTED: nothing assigned

// The state of one recordset, with the recordset itself inside it: one
// allocation for both (Open). The recordset's handle, and the Fields and
// Field made from it, share the state's count, so that any of them keeps the
// state alive.
struct RecordsetState : std::enable_shared_from_this<RecordsetState> {
    // Provided, so that make_shared does not zero the lookups first.
    RecordsetState() : recordset(*this) {}
    RecordsetState(const RecordsetState&) = delete;
    RecordsetState& operator=(const RecordsetState&) = delete;
    // A new recordset over result, read through connection as it is open now.
    static _RecordsetPtr Open(std::shared_ptr<ResultSet> result,
                              const std::shared_ptr<ConnectionState>& connection,
                              bool forwardOnly = false) {
        auto state = std::make_shared<RecordsetState>();
        state->result = std::move(result);
        state->forwardOnly = forwardOnly;
        state->connection = connection;
        state->generation = connection->generation;
        return _RecordsetPtr(std::shared_ptr<Recordset>(state, &state->recordset));
    }

    Recordset recordset;

    std::shared_ptr<ConnectionState> connection;
    std::uint64_t generation = 0;
    std::shared_ptr<ResultSet> result;
    std::size_t row = 0;
    bool open = true;
    // Read once from the first row on, nothing assigned (adOpenForwardOnly).
    bool forwardOnly = false;
    // Values assigned to the current row and not yet written back.
    std::vector<bool> assigned;
    std::vector<bool> chunkStarted;
    std::vector<Cell> originals;
    std::size_t assignedRow = 0;
    bool anyAssigned = false;
    std::vector<std::size_t> chunkOffsets;  // read position of GetChunk per column
    // Where the next name lookup starts when the result's names are unique
    // (readers mostly ask for the columns in order).
    std::size_t nextLookup = 0;
    // Names already looked up, by the address of the caller's text (checked
    // against the column's name on every use, so a reused buffer is safe).
    // A slot counts only once its bit in lookupsFilled is set, so that a new
    // result does not clear the table: most results are read by position.
    struct Lookup {
        const char* name;
        std::int32_t column;
    };
    // 32 slots, not more, keep the whole state (the recordset's one
    // allocation) under a kilobyte, a size the C library's allocator hands
    // out from its per-thread cache: a state of 1.3 KB cost about 330
    // instructions more to allocate and free, on every statement.
    static constexpr std::size_t kLookups = 32;
    std::uint64_t lookupsFilled = 0;
    Lookup lookups[kLookups];
    // The variant of each column made last, for the row it was made on
    // (row + 1; 0 for none): a reader that asks for a value gets a variant
    // made once per cell, and the rest of the result never becomes variants.
    std::vector<com::_variant_t> made;
    std::vector<std::size_t> madeFrom;

    // False once the recordset, or the connection it came from, is closed
    // (also after that connection was opened again). Inline, with RequireOpen
    // and RequireRow, because every field read and row move checks it.
    bool IsReadable() const {
        return open && result != nullptr && connection != nullptr && connection->IsOpen() &&
               connection->generation == generation;
    }
    // Throws ADO_E_OBJECT_CLOSED when the recordset or its connection is closed.
    void RequireOpen() const {
        if (!IsReadable()) ThrowRecordsetClosed();
    }
    // Also throws ADO_E_BOF_OR_EOF when there is no current row.
    void RequireRow() const {
        RequireOpen();
        if (AtEnd()) ThrowNoCurrentRecord();
    }
    // Past the last row held. The recordset captures a row as it moves onto
    // it (MoveNext), so the current row, when there is one, is always held.
    bool AtEnd() const { return row >= result->rowCount; }
    // As AtEnd, capturing the current row first when the feed has not yet:
    // throws the failure that kept it from being read (GetEOF, MoveNext).
    bool AtEndOfFeed() const { return !result->HasRow(row); }
    std::size_t ColumnCount() const { return result->columns.size(); }
    std::size_t CellIndex(std::size_t column) const {
        return (row - result->firstRow) * result->columns.size() + column;
    }
    // The current row's value of column, valid until that column's value is
    // asked for on another row or assigned.
    const com::_variant_t& Value(std::size_t column);
    // Assigns to column in the current row (the caller keeps the original).
    void Assign(std::size_t column, com::_variant_t value);
    // The row moved: forgets the assignments' bookkeeping and chunk positions.
    // Inline, since every row move asks and a recordset that is only read
    // has none of them.
    void RowChanged() {
        if (anyAssigned || !chunkOffsets.empty() || !chunkStarted.empty()) ForgetRowState();
    }
    void ForgetRowState();
};

}  // namespace ado::detail
