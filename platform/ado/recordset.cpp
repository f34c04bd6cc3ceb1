// Recordset, Fields and Field over a result held in memory, its rows captured
// from the provider as the recordset moves onto them, or over the current row
// of a forward-only result read in place from the provider.
#include <algorithm>
#include <cstring>

#include "ado/ado.h"
#include "ado/ado_state.h"
#include "com/ascii_text.h"

namespace ado {
namespace detail {
namespace {

// Walks a query result row by row, finds columns by name, hands out values as plain views or as
// variants, and writes edited rows back. Recordset, Fields and Field hold no data of their own
// here: they work on one shared RecordsetState, so a move or a close through the recordset shows
// in every Field already given out. A read goes from a name to a column index, then to a cell of
// the result, or to the feed when the result is read in place. Assigned values replace cells of
// the current row and are remembered beside the originals. Update must be called before moving on,
// since leaving the row drops them.
const char* const kRecordsetSource = "ADODB.Recordset";
const char* const kFieldSource = "ADODB.Field";

// Readers look names up for every field of every row, mostly in column order
// and with the same texts. A name whose text was found before at the same
// address is taken from the lookups after one comparison with the column's
// own name. Otherwise, when the result's names are unique the search starts
// after the column found last and wraps around; else it runs from the first
// column, so that a repeated name finds its first column. *exact, when
// given, tells whether the name found is spelt as its column's own.
std::int32_t FindColumnIn(RecordsetState& rs, const char* name, bool* exact = nullptr) {
    if (exact != nullptr) *exact = false;
    if (name == nullptr) return -1;
    const auto& columns = rs.result->columns;
    // The slot comes from the name's address, not its text, so a literal used again in a loop
    // lands on the same slot. The shift below needs a slot under 64, which bounds kLookups.
    const std::size_t slot =
        (reinterpret_cast<std::uintptr_t>(name) >> 3) % RecordsetState::kLookups;
    const std::uint64_t slotBit = std::uint64_t{1} << slot;
    RecordsetState::Lookup& known = rs.lookups[slot];
    // The same address does not prove the same text, as a caller may reuse a buffer, so the
    // column's name is compared too. The filled bit is tested first because known.column is used
    // as an index without a range check.
    if ((rs.lookupsFilled & slotBit) != 0 && known.name == name &&
        std::strcmp(columns[static_cast<std::size_t>(known.column)].name.c_str(), name) == 0) {
        if (exact != nullptr) *exact = true;
        return known.column;
    }
    const std::size_t count = columns.size();
    // After a match on the last column nextLookup equals count, so the next search starts at 0
    // again. With 5 columns and nextLookup 3, the loop visits 3, 4, 0, 1, 2. Names that are not
    // unique need the start at 0, or a repeated name could find its second column.
    const std::size_t start =
        rs.result->uniqueColumnNames && rs.nextLookup < count ? rs.nextLookup : 0;
    const std::string_view wanted(name);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t c = start + i;
        if (c >= count) c -= count;
        const std::string& candidate = columns[c].name;
        if (candidate.size() != wanted.size()) continue;
        // Readers mostly spell names as the database does: try the exact
        // bytes before folding case. Only an exact match is remembered, since
        // the check on reuse compares the exact bytes.
        const bool same = std::memcmp(candidate.data(), wanted.data(), wanted.size()) == 0;
        if (same || com::ascii::EqualsIgnoreCase(candidate, wanted)) {
            rs.nextLookup = c + 1;
            if (same) {
                // The pointer is kept for comparison and is not read through later, so it may
                // outlive the text it pointed to, as with the temporary strings a caller passes by
                // c_str().
                known = {name, static_cast<std::int32_t>(c)};
                rs.lookupsFilled |= slotBit;
            }
            if (exact != nullptr) *exact = same;
            return static_cast<std::int32_t>(c);
        }
    }
    return -1;
}

// Gives the size in bytes: the length for texts and byte arrays, a fixed width for numbers, and 0
// for NULL, empty and any kind not listed.
std::int32_t ByteSizeOf(const com::_variant_t& v) {
    switch (v.vartype()) {
        case com::VT_BSTR:
            return static_cast<std::int32_t>(v.bstrVal().size());
        case com::VT_ARRAY | com::VT_UI1:
            return static_cast<std::int32_t>(v.bytes().size());
        case com::VT_UI1:
            return 1;
        case com::VT_I2:
        case com::VT_BOOL:
            return 2;
        case com::VT_I4:
        case com::VT_R4:
            return 4;
        case com::VT_I8:
        case com::VT_R8:
        case com::VT_CY:
        case com::VT_DATE:
            return 8;
        case com::VT_DECIMAL:
            return 16;
        default:
            return 0;
    }
}

// A value kept as a variant, described as ReadFieldAt describes a cell: a
// text, double or integer by its value, any other kind by its type alone.
void DescribeVariant(const com::_variant_t& value, FieldView* out) {
    out->type = value.vartype();
    if (out->type == com::VT_BSTR) out->text = value.bstrVal();
    if (out->type == com::VT_R8) out->real = value.dblVal();
    if (out->type == com::VT_I4) out->integer = value.lVal();
    if (out->type == com::VT_I8) out->integer = value.llVal();
}

// ReadFieldAt of the current row of a result read in place: a number or a
// text from the statement, any other kind from the variant made of it.
bool ReadInPlace(RecordsetState& rs, std::int32_t column, FieldView* out) {
    out->column = column;
    if (rs.result->feed->ReadInPlace(static_cast<std::size_t>(column), out)) return true;
    DescribeVariant(rs.Value(static_cast<std::size_t>(column)), out);
    return true;
}

}  // namespace

void ThrowObjectClosed(const char* source) {
    throw com::_com_error(com::ADO_E_OBJECT_CLOSED, source,
                          "Operation is not allowed when the object is closed.");
}

void ThrowNoCurrentRecord() {
    throw com::_com_error(com::ADO_E_BOF_OR_EOF, kRecordsetSource,
                          "Either BOF or EOF is True, or the current record has been deleted. "
                          "Requested operation requires a current record.");
}

// An ordinal arrives here as decimal text: ValueAt(7) on a result with 5 columns gives a message
// that ends in ('7').
void ThrowItemNotFound(const std::string& name) {
    throw com::_com_error(com::ADO_E_ITEM_NOT_FOUND, kRecordsetSource,
                          "Item cannot be found in the collection corresponding to the requested "
                          "name or ordinal. ('" +
                              name + "')");
}

void ThrowRecordsetClosed() { ThrowObjectClosed(kRecordsetSource); }

void ThrowForwardOnly(const char* what) {
    throw com::_com_error(
        com::DB_E_NOTSUPPORTED, kRecordsetSource,
        std::string("Cannot ") + what + ": the recordset is forward-only and read-only.");
}

// Makes a column's variant on first use and keeps it for the row. The returned reference points at
// the column's own slot, so values of two columns can be held together, but reading the same
// column on another row overwrites the first.
const com::_variant_t& RecordsetState::Value(std::size_t column) {
    if (made.size() != ColumnCount()) {
        made.assign(ColumnCount(), com::_variant_t());
        madeFrom.assign(ColumnCount(), 0);
    }
    // madeFrom holds the row number plus one, so 0 can mean that nothing was made. A variant made
    // on row 0 is marked 1; on row 1 the test compares 1 with 2 and makes it anew, so a move need
    // not clear these marks.
    if (madeFrom[column] != row + 1) {
        made[column] = result->inPlace ? result->feed->ValueInPlace(column)
                                       : result->ValueOf(CellIndex(column));
        madeFrom[column] = row + 1;
    }
    return made[column];
}

void RecordsetState::Assign(std::size_t column, com::_variant_t value) {
    result->SetVariant(CellIndex(column), std::move(value));
    // Without this, Value would go on giving the variant made before the assignment. The old
    // variant itself stays in its slot until the next Value call, so a reference to it can still
    // be read here.
    if (column < madeFrom.size()) madeFrom[column] = 0;
}

// Brings the state back to that of a row just arrived at: GetChunk starts from the first byte,
// AppendChunk replaces again, and cells assigned without Update get their original contents back.
void RecordsetState::ForgetRowState() {
    if (!chunkOffsets.empty()) std::fill(chunkOffsets.begin(), chunkOffsets.end(), 0);
    if (!chunkStarted.empty()) std::fill(chunkStarted.begin(), chunkStarted.end(), false);
    if (anyAssigned) {
        // Values assigned and never written back with Update are dropped, so
        // the result keeps showing what the database holds.
        const std::size_t columns = ColumnCount();
        for (std::size_t c = 0; c < columns; ++c) {
            if (!assigned[c]) continue;
            // The index uses assignedRow because row may already be the new one: MoveNext and
            // MoveFirst change it before they call RowChanged. With firstRow 0 and 4 columns,
            // column 2 of row 3 is cell 3 * 4 + 2 = 14.
            result->cells[(assignedRow - result->firstRow) * columns + c] = originals[c];
            // The variant may have been made from the assigned value, and its mark would match
            // again if the reader came back to this row.
            if (c < madeFrom.size()) madeFrom[c] = 0;
        }
        std::fill(assigned.begin(), assigned.end(), false);
        anyAssigned = false;
    }
}

}  // namespace detail

using detail::RecordsetState;

// ---- Recordset ----

bool Recordset::GetEOF() const {
    state_->RequireOpen();
    return state_->AtEndOfFeed();
}

bool Recordset::GetBOF() const {
    state_->RequireOpen();
    // Rows are only ever stepped forward from the first, so BOF holds only for an empty result.
    return state_->result->rowCount == 0;
}

void Recordset::MoveNext() {
    state_->RequireOpen();
    if (state_->AtEndOfFeed()) detail::ThrowNoCurrentRecord();
    // Moving by exactly one keeps row no higher than rowCount, which a result read in place
    // requires of its feed. The row is already advanced if the capture below throws.
    ++state_->row;
    state_->RowChanged();
    // The row moved onto is captured now, so that a failure to read it comes
    // from the move.
    state_->result->HasRow(state_->row);
}

void Recordset::MoveFirst() {
    state_->RequireOpen();
    if (state_->forwardOnly) {
        // Its rows are read once: on the first row there is nothing to do.
        if (state_->row == 0) return;
        throw com::_com_error(com::DB_E_CANTFETCHBACKWARDS, detail::kRecordsetSource,
                              "The recordset is forward-only: it cannot move back to its first "
                              "row once it has moved past it.");
    }
    // Captured rows stay in the result, so going back runs no query. An empty result does not
    // throw here; it simply remains at EOF.
    state_->row = 0;
    state_->RowChanged();
}

// A second call throws. Fields and Field objects may still hold the state, so it is marked closed
// rather than destroyed, and their later calls find it closed.
void Recordset::Close() {
    if (!state_->open) detail::ThrowObjectClosed("ADODB.Recordset");
    state_->open = false;
    // A result closed before its end leaves its statement reset at once.
    if (state_->result) state_->result->StopFeed();
    state_->result.reset();
}

bool Recordset::IsOpen() const { return state_->IsReadable(); }

FieldsPtr Recordset::GetFields() const {
    state_->RequireOpen();
    return FieldsPtr(std::make_shared<Fields>(state_->shared_from_this()));
}

std::int32_t Recordset::FindColumn(const char* name) const {
    state_->RequireOpen();
    return detail::FindColumnIn(*state_, name);
}

// Writes an index or -1 for each name. The return value says more than that all were found: names
// must be unique and each spelt exactly. With columns Id and Name, asking for "Id" and "name"
// writes 0 and 1 but returns false, because the second matched only by folding case.
bool Recordset::FindColumns(const char* const* names, std::size_t count,
                            std::int32_t* columns) const noexcept {
    RecordsetState& rs = *state_;
    if (!rs.IsReadable()) {
        std::fill(columns, columns + count, -1);
        return false;
    }
    bool allExact = rs.result->uniqueColumnNames;
    for (std::size_t i = 0; i < count; ++i) {
        bool exact = false;
        columns[i] = detail::FindColumnIn(rs, names[i], &exact);
        allExact = allExact && exact;
    }
    return allExact;
}

// Tells whether indexes found earlier, perhaps on another result, still fit this one without
// searching. Names must be unique, otherwise an index could carry the right name and yet not be
// the column a search would find.
bool Recordset::HasColumnsNamed(const std::int32_t* columns, const char* const* names,
                                std::size_t count) const noexcept {
    const RecordsetState& rs = *state_;
    if (!rs.IsReadable() || !rs.result->uniqueColumnNames) return false;
    const auto& info = rs.result->columns;
    for (std::size_t i = 0; i < count; ++i) {
        if (columns[i] < 0 || static_cast<std::size_t>(columns[i]) >= info.size() ||
            names[i] == nullptr) {
            return false;
        }
        const std::string& name = info[static_cast<std::size_t>(columns[i])].name;
        if (name.size() != std::strlen(names[i]) ||
            std::memcmp(name.data(), names[i], name.size()) != 0) {
            return false;
        }
    }
    return true;
}

// 0 means that there is nothing to compare: closed, names not known to be unique, or no column
// list. Two results that both give 0 must therefore not be taken to have the same columns.
std::uint64_t Recordset::ColumnListSerial() const noexcept {
    const RecordsetState& rs = *state_;
    if (!rs.IsReadable() || !rs.result->uniqueColumnNames) return 0;
    return rs.result->columns.serial();
}

// The row is checked before the column, so at EOF the caller is told of the missing record even
// when the index is wrong too.
const com::_variant_t& Recordset::ValueAt(std::int32_t column) const {
    state_->RequireRow();
    if (column < 0 || static_cast<std::size_t>(column) >= state_->ColumnCount()) {
        detail::ThrowItemNotFound(std::to_string(column));
    }
    return state_->Value(static_cast<std::size_t>(column));
}

// An unknown name gives null, while a missing current row throws. The pointer leads to the state's
// slot for the column and follows the lifetime described at RecordsetState::Value.
const com::_variant_t* Recordset::FindValue(const char* name) const {
    state_->RequireRow();
    const std::int32_t column = detail::FindColumnIn(*state_, name);
    if (column < 0) return nullptr;
    return &state_->Value(static_cast<std::size_t>(column));
}

bool Recordset::FindField(const char* name, FieldView* out) const {
    state_->RequireRow();
    const std::int32_t column = detail::FindColumnIn(*state_, name);
    return column >= 0 && ReadFieldAt(column, out);
}

FieldView Recordset::FieldAt(std::int32_t column) const {
    FieldView field;
    if (ReadFieldAt(column, &field)) return field;
    // Only to say why, in the order the checks have always been made.
    state_->RequireRow();
    // Once RequireRow has returned, the column index is the check left that made ReadFieldAt fail.
    detail::ThrowItemNotFound(std::to_string(column));
}

namespace detail {
namespace {

// ReadFieldAt of a column inside a result held in cells, on its current row.
void ReadCell(const RecordsetState& rs, std::int32_t column, FieldView* out) noexcept {
    const detail::ResultSet& result = *rs.result;
    const std::size_t index = rs.CellIndex(static_cast<std::size_t>(column));
    const detail::Cell& cell = result.cells[index];
    out->column = column;
    switch (cell.kind) {
        case detail::Cell::kNull:
            out->type = com::VT_NULL;
            break;
        case detail::Cell::kInt32:
            out->type = com::VT_I4;
            out->integer = cell.integer;
            break;
        case detail::Cell::kInt64:
            out->type = com::VT_I8;
            out->integer = cell.integer;
            break;
        case detail::Cell::kDouble:
            out->type = com::VT_R8;
            out->real = cell.real;
            break;
        case detail::Cell::kText:
            out->type = com::VT_BSTR;
            out->text = std::string_view(cell.text, cell.length);
            break;
        case detail::Cell::kVariant:
            detail::DescribeVariant(result.variants[cell.offset], out);
            break;
        case detail::Cell::kInt16:
        case detail::Cell::kByte:
        case detail::Cell::kSingle:
        case detail::Cell::kBool:
        case detail::Cell::kCurrency:
        case detail::Cell::kDate:
            // Described by its type alone, as a variant of the kind is.
            out->type = result.KindOf(index);
            break;
    }
}

}  // namespace
}  // namespace detail

// Returns false, leaving out untouched, when closed, at the end or outside the columns. Unlike
// ValueAt it does not throw for these, which lets FieldAt try it first and look for the reason
// afterwards.
bool Recordset::ReadFieldAt(std::int32_t column, FieldView* out) const {
    const RecordsetState& rs = *state_;
    if (!rs.IsReadable() || rs.AtEnd() || column < 0 ||
        static_cast<std::size_t>(column) >= rs.ColumnCount()) {
        return false;
    }
    if (rs.result->inPlace) return detail::ReadInPlace(*state_, column, out);
    detail::ReadCell(rs, column, out);
    return true;
}

// Returns how many leading columns were read. With 3 columns in the result and indexes {0, 2, 5}
// asked for, it fills two views and returns 2, the position of the index that stopped it.
std::size_t Recordset::ReadFieldsAt(const std::int32_t* columns, std::size_t count,
                                    FieldView* out) const noexcept {
    const RecordsetState& rs = *state_;
    if (!rs.IsReadable() || rs.AtEnd()) return 0;
    if (rs.result->inPlace) return rs.result->feed->ReadFieldsInPlace(columns, count, out);
    const std::size_t width = rs.ColumnCount();
    for (std::size_t i = 0; i < count; ++i) {
        // A negative column wraps round to a size beyond the width.
        if (static_cast<std::size_t>(columns[i]) >= width) return i;
        detail::ReadCell(rs, columns[i], out + i);
    }
    return count;
}

namespace {

// ReadRealsAt over the cells of one row, cellAt(column) giving each.
template <class CellAt>
std::size_t ReadReals(const CellAt& cellAt, std::size_t width, const std::int32_t* columns,
                      std::size_t count, double whenNull, double* out) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t column = columns[i];
        if (column < 0 || static_cast<std::size_t>(column) >= width) return i;
        const detail::Cell& cell = cellAt(static_cast<std::size_t>(column));
        switch (cell.kind) {
            case detail::Cell::kNull:
                out[i] = whenNull;
                break;
            case detail::Cell::kDouble:
                out[i] = cell.real;
                break;
            case detail::Cell::kInt32:
            case detail::Cell::kInt64:
                out[i] = static_cast<double>(cell.integer);
                break;
            default:
                return i;
        }
    }
    return count;
}

}  // namespace

std::size_t Recordset::ReadRealsAt(const std::int32_t* columns, std::size_t count, double whenNull,
                                   double* out) const noexcept {
    const RecordsetState& rs = *state_;
    if (!rs.IsReadable() || rs.AtEnd()) return 0;
    if (rs.result->inPlace) return rs.result->feed->ReadRealsInPlace(columns, count, whenNull, out);
    const std::size_t width = rs.ColumnCount();
    const detail::CellStore& cells = rs.result->cells;
    const std::size_t first = rs.CellIndex(0);
    // A row inside one chunk is read through a plain pointer, without finding the chunk for each
    // cell. With 10 columns and first at 4,090, the row would end at 4,100, past the 4,096 cells
    // of the chunk, so Run gives null and the slower form below is used.
    if (const detail::Cell* row = cells.Run(first, width)) {
        return ReadReals([row](std::size_t c) -> const detail::Cell& { return row[c]; }, width,
                         columns, count, whenNull, out);
    }
    // A row that ends in the next chunk of cells.
    return ReadReals(
        [&cells, first](std::size_t c) -> const detail::Cell& { return cells[first + c]; }, width,
        columns, count, whenNull, out);
}

// Every check comes before the session is asked to write, and the marks are cleared last, so after
// a failure the assignments are still pending and Update can be called again on the same row.
void Recordset::Update() {
    state_->RequireOpen();
    RecordsetState& rs = *state_;
    if (!rs.anyAssigned) return;
    if (rs.connection->mode == adModeRead) {
        throw com::_com_error(com::DB_SEC_E_PERMISSIONDENIED, "ADODB.Recordset",
                              "Cannot update: the connection is open for reading only.");
    }
    const detail::ResultSet& result = *rs.result;
    // rowKeys is indexed by row number below, so it must hold one key for each row counted.
    if (result.sourceTable.empty() || result.rowKeys.size() != result.rowCount ||
        result.sourceColumns.size() != result.columns.size()) {
        throw com::_com_error(com::DB_E_NOTSUPPORTED, "ADODB.Recordset",
                              "Cannot update: the rows of this result do not come from exactly "
                              "one table.");
    }
    std::vector<std::string> names;
    std::vector<com::_variant_t> values;
    for (std::size_t c = 0; c < rs.ColumnCount(); ++c) {
        if (!rs.assigned[c]) continue;
        if (result.sourceColumns[c].empty()) {
            throw com::_com_error(com::DB_E_NOTSUPPORTED, "ADODB.Recordset",
                                  "Cannot update: field '" + result.columns[c].name +
                                      "' is not a column of table '" + result.sourceTable + "'.");
        }
        names.push_back(result.sourceColumns[c]);
        // Value reads the current row, while the key below is that of assignedRow. They agree as
        // long as assignments are dropped when the row is left.
        values.push_back(rs.Value(c));
    }
    rs.connection->session->UpdateRow(result.sourceTable, result.rowKeys[rs.assignedRow], names,
                                      values);
    // The cells keep the values just written. With the marks cleared, the next assignment to a
    // column remembers the written value as its original. chunkStarted is not reset, so a further
    // AppendChunk on this row still appends.
    std::fill(rs.assigned.begin(), rs.assigned.end(), false);
    rs.anyAssigned = false;
}

// ---- Fields ----

Fields::Fields(std::shared_ptr<RecordsetState> rs) : rs_(std::move(rs)) {}

std::int32_t Fields::GetCount() const {
    rs_->RequireOpen();
    return static_cast<std::int32_t>(rs_->ColumnCount());
}

FieldPtr Fields::GetItem(const char* name) const {
    rs_->RequireOpen();
    const std::int32_t column = detail::FindColumnIn(*rs_, name);
    // A null name is reported as not found, with an empty name in the message.
    if (column < 0) detail::ThrowItemNotFound(name != nullptr ? name : "");
    return FieldPtr(std::make_shared<Field>(rs_, column));
}

FieldPtr Fields::GetItem(const std::string& name) const { return GetItem(name.c_str()); }

// Indexes count from 0. The check here is what lets Field use its column as an index later without
// testing it again.
FieldPtr Fields::GetItem(std::int32_t index) const {
    rs_->RequireOpen();
    if (index < 0 || static_cast<std::size_t>(index) >= rs_->ColumnCount()) {
        detail::ThrowItemNotFound(std::to_string(index));
    }
    return FieldPtr(std::make_shared<Field>(rs_, index));
}

// ---- Field ----

Field::Field(std::shared_ptr<RecordsetState> rs, std::int32_t column)
    : rs_(std::move(rs)), column_(column) {}

std::string Field::GetName() const {
    rs_->RequireOpen();
    return rs_->result->columns[static_cast<std::size_t>(column_)].name;
}

com::VARTYPE Field::GetType() const {
    rs_->RequireOpen();
    // A forward-only result cannot look ahead for a kind, so a column without a declared one takes
    // that of its current value. It can differ between rows: VT_I4 on one, VT_BSTR on the next,
    // VT_EMPTY on a NULL.
    if (rs_->forwardOnly) {
        const com::VARTYPE declared = rs_->result->columns[static_cast<std::size_t>(column_)].type;
        if (declared != com::VT_EMPTY || rs_->AtEnd()) return declared;
        FieldView value;
        rs_->recordset.ReadFieldAt(column_, &value);
        if (value.type == com::VT_NULL) return com::VT_EMPTY;
        return value.type;
    }
    // May capture further rows until one tells the kind of an undeclared column, and so can throw
    // what the feed meets.
    return rs_->result->ColumnType(static_cast<std::size_t>(column_));
}

com::_variant_t Field::GetValue() const {
    rs_->RequireRow();
    return rs_->Value(static_cast<std::size_t>(column_));
}

namespace {

// Marks a column of the current row as assigned, remembering what it held.
void BeginAssignment(RecordsetState& rs, std::size_t column) {
    const std::size_t n = rs.ColumnCount();
    if (rs.assigned.size() != n) {
        rs.assigned.assign(n, false);
        rs.originals.assign(n, detail::Cell());
    }
    if (rs.chunkStarted.size() != n) rs.chunkStarted.assign(n, false);
    // Only the first assignment saves the cell. If it held 5 and is set to 6 and then 7, the
    // original stays 5, which is what leaving the row without Update restores.
    if (!rs.assigned[column]) {
        rs.originals[column] = rs.result->cells[rs.CellIndex(column)];
        rs.assigned[column] = true;
    }
    rs.assignedRow = rs.row;
    rs.anyAssigned = true;
}

}  // namespace

void Field::PutValue(const com::_variant_t& value) {
    rs_->RequireRow();
    if (rs_->forwardOnly) detail::ThrowForwardOnly("assign a value");
    const std::size_t column = static_cast<std::size_t>(column_);
    BeginAssignment(*rs_, column);
    rs_->Assign(column, value);
    // An AppendChunk that follows then adds to the value: assigning "ab" and appending "cd" gives
    // "abcd".
    rs_->chunkStarted[column] = true;
}

std::int32_t Field::GetActualSize() const {
    rs_->RequireRow();
    return detail::ByteSizeOf(rs_->Value(static_cast<std::size_t>(column_)));
}

// Each call continues where the last one on this column and row ended. Ten bytes read with length
// 4 come as 4, 4 and 2, then as empty values rather than NULL, so a reader ends on an empty chunk.
// A NULL field gives NULL at once. The length counts bytes for texts too.
com::_variant_t Field::GetChunk(std::int32_t length) const {
    rs_->RequireRow();
    if (length < 0) {
        throw com::_com_error(com::E_INVALIDARG, detail::kFieldSource,
                              "The chunk length is negative.");
    }
    RecordsetState& rs = *rs_;
    const std::size_t column = static_cast<std::size_t>(column_);
    if (rs.chunkOffsets.size() != rs.ColumnCount()) rs.chunkOffsets.assign(rs.ColumnCount(), 0);
    const com::_variant_t& value = rs.Value(column);
    std::size_t& offset = rs.chunkOffsets[column];
    const std::size_t want = static_cast<std::size_t>(length);
    if (value.vartype() == (com::VT_ARRAY | com::VT_UI1)) {
        const auto& bytes = value.bytes();
        // The offset survives an assignment on the same row, which may have made the value
        // shorter. Capping it keeps the subtraction below from wrapping.
        const std::size_t from = std::min(offset, bytes.size());
        const std::size_t take = std::min(want, bytes.size() - from);
        offset = from + take;
        return com::_variant_t::FromBytes(
            std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(from + take)));
    }
    if (value.vartype() == com::VT_BSTR) {
        const std::string& text = value.bstrVal();
        const std::size_t from = std::min(offset, text.size());
        const std::size_t take = std::min(want, text.size() - from);
        offset = from + take;
        return com::_variant_t(text.substr(from, take));
    }
    if (value.IsNull() || value.IsEmpty()) return com::_variant_t::Null();
    throw com::_com_error(com::DISP_E_TYPEMISMATCH, detail::kFieldSource,
                          "GetChunk needs a text or binary field.");
}

// Builds a value piece by piece. For a field holding "old", the chunks "ab" and "cd" make it "ab"
// and then "abcd". Nothing reaches the database until Update.
void Field::AppendChunk(const com::_variant_t& chunk) {
    rs_->RequireRow();
    if (rs_->forwardOnly) detail::ThrowForwardOnly("append a chunk");
    RecordsetState& rs = *rs_;
    const std::size_t column = static_cast<std::size_t>(column_);
    BeginAssignment(rs, column);
    const com::_variant_t& cell = rs.Value(column);
    constexpr com::VARTYPE kBytes = com::VT_ARRAY | com::VT_UI1;
    // The first chunk after arriving on a row replaces the value; later ones append.
    if (!rs.chunkStarted[column] || cell.IsNull() || cell.IsEmpty()) {
        rs.chunkStarted[column] = true;
        rs.Assign(column, chunk);
        return;
    }
    // Leaves the value as it is. As the first chunk on a row, though, a NULL is taken above and
    // clears the field.
    if (chunk.IsNull() || chunk.IsEmpty()) return;
    if (cell.vartype() == com::VT_BSTR && chunk.vartype() == com::VT_BSTR) {
        // The joined text is complete before Assign runs, so reading through the reference cell is
        // still valid.
        rs.Assign(column, com::_variant_t(cell.bstrVal() + chunk.bstrVal()));
        return;
    }
    // Text mixed with bytes, in either order, turns the whole value into bytes, and it stays
    // binary for the chunks that follow.
    if ((cell.vartype() == kBytes || cell.vartype() == com::VT_BSTR) &&
        (chunk.vartype() == kBytes || chunk.vartype() == com::VT_BSTR)) {
        std::vector<std::uint8_t> bytes = cell.ToBytes();
        const std::vector<std::uint8_t> more = chunk.ToBytes();
        bytes.insert(bytes.end(), more.begin(), more.end());
        rs.Assign(column, com::_variant_t::FromBytes(std::move(bytes)));
        return;
    }
    // Reached when either side is of another kind, for instance a text chunk after a number was
    // assigned with PutValue.
    throw com::_com_error(com::DISP_E_TYPEMISMATCH, detail::kFieldSource,
                          "AppendChunk needs text or bytes.");
}

}  // namespace ado
