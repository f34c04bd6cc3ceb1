// The data-access objects the base layer talks to: a connection that opens a
// database from a connection text and runs SQL, and the recordsets it returns.
//
// Every failure is thrown as com::_com_error, never a crash: a call on a closed
// object, MoveNext past the end, reading a field with no current row, an
// unknown field name. Objects are held through counted references
// (_ConnectionPtr, _RecordsetPtr, FieldsPtr, FieldPtr); a recordset keeps its
// connection's database alive but fails once that connection is closed.
//
// Texts are UTF-8. SQL texts are in the Jet dialect (see ado/jetsql); every
// provider runs them through the same translation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "com/com_error.h"
#include "com/variant.h"

namespace ado {

enum ConnectModeEnum : std::int32_t {
    adModeUnknown = 0,
    adModeRead = 1,
    adModeWrite = 2,
    adModeReadWrite = 3,
};

enum CommandTypeEnum : std::int32_t {
    adCmdUnspecified = -1,
    adCmdText = 1,
};

// The results Connection::Execute gives: adOpenForwardOnly a forward-only,
// read-only one (see Recordset); every other a static one, whose rows once
// read stay, as a provider that offers only these two gives them.
enum CursorTypeEnum : std::int32_t {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3,
};

// The schema rowsets Connection::OpenSchema answers.
enum SchemaEnum : std::int32_t {
    adSchemaColumns = 4,
    adSchemaTables = 20,
};

// How many statements a request runs (Connection::BeginRequest).
enum class RequestStatements {
    kSeveral,  // any number, all read from one state of the database
    kOne,      // exactly one; on SQLite files a second is refused
};

// Class identifier of the connection object, for _ConnectionPtr::CreateInstance.
constexpr const char* CLSID_Connection = "{00000514-0000-0010-8000-00AA006D2EA4}";
constexpr std::int32_t CLSCTX_ALL = 0x17;  // in-process, handler, local or remote

class Connection;
class Recordset;
class Field;
class Fields;

namespace detail {
class Session;
struct ResultSet;
struct RecordsetState;
struct ConnectionState;
}  // namespace detail

// A counted reference that behaves like a pointer to T.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    explicit ComPtr(std::shared_ptr<T> p) : p_(std::move(p)) {}
    T* operator->() const {
        if (!p_) throw com::_com_error(com::E_POINTER);
        return p_.get();
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return p_ != nullptr; }
    T* GetInterfacePtr() const { return p_.get(); }
    void Release() { p_.reset(); }
    const std::shared_ptr<T>& shared() const { return p_; }

  protected:
    std::shared_ptr<T> p_;
};

// One column of the current row of a recordset.
class Field {
  public:
    std::string GetName() const;
    // The column's declared kind; for an expression, the kind of its first
    // value that is not NULL (VT_EMPTY when there is none). In a forward-only
    // result, which looks at no other row, an expression's kind is that of
    // its value in the current row: VT_EMPTY for NULL or with no current row.
    com::VARTYPE GetType() const;
    com::_variant_t GetValue() const;  // the current row's value; VT_NULL for NULL
    // Assigns in the current row (see Update); moving to another row before
    // Update drops the assignment and the old value shows again. Refused with
    // DB_E_NOTSUPPORTED in a forward-only result, as AppendChunk.
    void PutValue(const com::_variant_t& value);
    std::int32_t GetActualSize() const;  // bytes of a long value, text length else
    // The next length bytes (VT_ARRAY | VT_UI1; a text field gives text), read on
    // from where the last GetChunk on this row stopped; VT_NULL for NULL.
    com::_variant_t GetChunk(std::int32_t length) const;
    // The first chunk on a row replaces the value, later ones append to it.
    void AppendChunk(const com::_variant_t& chunk);

    // Used by Fields; holds the recordset's state and a column index.
    Field(std::shared_ptr<detail::RecordsetState> rs, std::int32_t column);

  private:
    std::shared_ptr<detail::RecordsetState> rs_;
    std::int32_t column_;
};
using FieldPtr = ComPtr<Field>;

class Fields {
  public:
    std::int32_t GetCount() const;
    // Looks a column up by name, ignoring ASCII case; ADO_E_ITEM_NOT_FOUND if absent.
    FieldPtr GetItem(const std::string& name) const;
    FieldPtr GetItem(const char* name) const;
    FieldPtr GetItem(std::int32_t index) const;

    explicit Fields(std::shared_ptr<detail::RecordsetState> rs);

  private:
    std::shared_ptr<detail::RecordsetState> rs_;
};
using FieldsPtr = ComPtr<Fields>;

// A field of the current row as the result holds it (Recordset::FindField,
// Recordset::FieldAt).
struct FieldView {
    com::VARTYPE type = com::VT_EMPTY;  // VT_NULL, VT_I4, VT_I8, VT_R8, VT_BSTR, or another kind
    std::int64_t integer = 0;           // of VT_I4 and VT_I8
    double real = 0;                    // of VT_R8
    // Of VT_BSTR; valid while the recordset is open, and in a forward-only
    // result only until it moves, closes or is finished (see Recordset).
    std::string_view text;
    std::int32_t column = -1;
};

// A result, whose rows once read stay held: counting rows with MoveNext and
// rewinding with MoveFirst never runs the query again.
//
// On SQLite files, inside a request (Connection::BeginRequest) or a
// transaction, a query's first row is read at once (so EOF and the fields are
// known) and each further row as the recordset moves onto it; Close before
// the end stops the query there. Before the request or the transaction ends,
// before anything else that is not a query runs on the connection, and before
// the same text runs again, the rest of the rows are read, so a recordset kept
// open past that holds no lock and reads on as if whole. A failure met
// reading a further row (an I/O error, a damaged file, an expression that
// fails on that row) is thrown as the com::_com_error the query itself would
// have raised, by the call that moved onto the row (MoveNext, or GetEOF, and
// Field::GetType of an expression column while its kind is still unknown), and
// again by every later move past the rows read.
//
// A forward-only result (Connection::Execute with adOpenForwardOnly) is read
// once from its first row to its end, and nothing is assigned in it. On a
// SQLite file inside a request or a transaction it keeps no row: the current
// row is read from the query's statement, only the columns asked for, and
// moving on drops it, so a text it hands out (FieldView::text) is valid only
// until the next move. When the query is finished before its end (at the
// request's or transaction's end, before a write or the same text again, as
// above), the recordset captures its current row and the rest of the rows
// and reads on from them as before; a text handed out from the statement
// before that is no longer valid. Elsewhere it is held as a static result.
// MoveFirst does nothing on the first row and fails with
// DB_E_CANTFETCHBACKWARDS once the recordset has moved past it.
class Recordset {
  public:
    bool GetEOF() const;
    bool GetBOF() const;
    void MoveNext();   // ADO_E_BOF_OR_EOF at the end
    void MoveFirst();  // DB_E_CANTFETCHBACKWARDS past a forward-only result's first row
    void Close();      // ADO_E_OBJECT_CLOSED when already closed
    bool IsOpen() const;
    FieldsPtr GetFields() const;
    // Writes the values assigned to the current row back to the database.
    // Fails with a _com_error that says why on a read-only connection or for a
    // result that cannot be traced to one table's rows.
    void Update();

    // A recordset lives inside its state (detail::RecordsetState), which
    // makes it; a copy would stand for a state it does not hold.
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;
    // Direct column access for the hot path (no name lookup per call).
    // Returns -1 when the name is unknown.
    std::int32_t FindColumn(const char* name) const;
    // FindColumn of count names, names[i] into columns[i], with -1 for every
    // name when the recordset or its connection is closed instead of a
    // failure; returns what HasColumnsNamed would then say of the columns.
    bool FindColumns(const char* const* names, std::size_t count,
                     std::int32_t* columns) const noexcept;
    // Whether FindColumn would give columns[i] for each names[i], told by one
    // comparison per name: true when the result's names are unique and each
    // name is spelt exactly as its column's own, so that a reader of many
    // results of one query can keep the columns it found on the first. False
    // for anything else (a name found only when case is ignored, a column
    // outside the result, a closed recordset).
    bool HasColumnsNamed(const std::int32_t* columns, const char* const* names,
                         std::size_t count) const noexcept;
    // A number that another result gives only when it has this one's list of
    // columns, the very list (results of one statement, described once), and
    // unique names: HasColumnsNamed then answers alike for both, so a reader
    // that checked the names on one needs to check only the number on the
    // other. 0 when the recordset is closed or its names are not unique.
    std::uint64_t ColumnListSerial() const noexcept;
    const com::_variant_t& ValueAt(std::int32_t column) const;  // throws like Field::GetValue
    // The current row's value of the column named name (case ignored), or null
    // when no column has that name. Throws like Field::GetValue when the
    // recordset is closed or has no current row. The value lives until the
    // same column's value is asked for on another row, or the recordset closes.
    const com::_variant_t* FindValue(const char* name) const;
    // As FindValue, but describes the value as the result holds it, so that a
    // reader of a number or a text needs no variant; false when no column has
    // that name. For any other kind, ValueAt(out->column) gives the variant.
    bool FindField(const char* name, FieldView* out) const;
    // As FindField for a column found once with FindColumn, so that a reader
    // of many rows looks no name up on each. Throws like Field::GetValue when
    // the recordset is closed or has no current row, ADO_E_ITEM_NOT_FOUND for
    // a column outside the result.
    FieldView FieldAt(std::int32_t column) const;
    // As FieldAt, filling the caller's view (only the members its type uses),
    // and false instead of a failure when the recordset or its connection is
    // closed, there is no current row or the column lies outside the result:
    // the check of a reader of every field of many rows, a few instructions.
    // Throws only std::bad_alloc, for a value that a forward-only result
    // read in place makes as a variant (a kind other than a number or text).
    bool ReadFieldAt(std::int32_t column, FieldView* out) const;
    // The numbers of count columns of the current row, for a reader of many
    // numbers on each of many rows: the recordset is checked once for them
    // all. out[i] receives the double of columns[i] (whenNull for NULL, an
    // integer's value converted); reading stops at the first column that
    // holds another kind or lies outside the result. Returns how many were
    // read: 0 when the recordset or its connection is closed or there is no
    // current row.
    std::size_t ReadRealsAt(const std::int32_t* columns, std::size_t count, double whenNull,
                            double* out) const noexcept;
    // ReadFieldAt of count columns of the current row, columns[i] into
    // out[i], for a reader of many fields on each of many rows: the recordset
    // is checked once for them all. Reading stops at the first column that
    // ReadFieldAt would refuse, or for which it would make a variant or fail
    // (in a forward-only result read in place: a kind other than a number or
    // a text, or a text without memory for it), so that the caller reads that
    // one and the rest with ReadFieldAt. Returns how many were read.
    std::size_t ReadFieldsAt(const std::int32_t* columns, std::size_t count,
                             FieldView* out) const noexcept;

  private:
    friend struct detail::RecordsetState;
    explicit Recordset(detail::RecordsetState& state) : state_(&state) {}
    // The state this recordset is part of; whoever holds the recordset holds it.
    detail::RecordsetState* state_;
};

class _RecordsetPtr : public ComPtr<Recordset> {
  public:
    using ComPtr<Recordset>::ComPtr;
};

class Connection {
  public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void PutMode(ConnectModeEnum mode);  // ADO_E_OBJECT_OPEN once open
    ConnectModeEnum GetMode() const;
    // Opens synchronously. The provider is picked by the text's "Provider" key.
    void Open(const std::string& connectionString, const std::string& userId,
              const std::string& password, std::int32_t options);
    // Runs one SQL statement in the Jet dialect; returns its result, static
    // unless cursorType asks for a forward-only one (CursorTypeEnum).
    _RecordsetPtr Execute(const std::string& commandText, com::_variant_t* recordsAffected,
                          std::int32_t options, CursorTypeEnum cursorType = adOpenStatic);
    // What the database holds, as a recordset like any other:
    //   adSchemaTables   one row per user table: TABLE_NAME, TABLE_TYPE ("TABLE"),
    //                    in the database's own order (system and internal tables
    //                    and views are not listed);
    //   adSchemaColumns  one row per column: TABLE_NAME, COLUMN_NAME,
    //                    ORDINAL_POSITION (from 1), DATA_TYPE (the column's
    //                    declared kind as a VARTYPE number; 0 when unknown).
    // For adSchemaColumns a non-empty table restricts the rows to that table
    // (matched as a query would match its name, TABLE_NAME as given;
    // DB_E_NOTABLE when there is none). Listing the
    // columns of a Jet table reads the table. Any other schema is refused with
    // DB_E_NOTSUPPORTED.
    _RecordsetPtr OpenSchema(SchemaEnum schema, const std::string& table = std::string());
    std::int32_t BeginTrans();  // returns the new nesting level
    void CommitTrans();
    void RollbackTrans();
    // Bracket one request of a host: every statement run between them reads
    // the same state of the database, whatever other processes commit
    // meanwhile. On SQLite files this is one read transaction (nested as a
    // savepoint under a transaction the caller holds), and a file replaced or
    // rewritten in place since the connection last read it is opened afresh
    // first; on the in-memory Jet mirror it changes nothing. A request that
    // declares RequestStatements::kOne runs exactly one statement: on SQLite
    // files, outside a transaction of the caller's, that statement is its own
    // read transaction, held while its rows are read and ended with the
    // request at the latest, and a second Execute in the request is refused
    // with ADO_E_ILLEGAL_OPERATION rather than read from another state.
    // Requests do not nest: on SQLite files a BeginRequest while one is open
    // is refused with ADO_E_ILLEGAL_OPERATION. BeginRequest throws
    // com::_com_error; EndRequest, which must follow it on every path, never
    // throws and does nothing on a closed connection.
    void BeginRequest(RequestStatements statements = RequestStatements::kSeveral);
    void EndRequest() noexcept;
    void Close();
    bool IsOpen() const;

    // Observes every SQL text that Execute is given, before translation.
    // Tests use it to check the exact texts; null removes the observer.
    void SetStatementTrace(std::function<void(const std::string&)> trace);

  private:
    std::shared_ptr<detail::ConnectionState> state_;
};

class _ConnectionPtr : public ComPtr<Connection> {
  public:
    using ComPtr<Connection>::ComPtr;
    // Creates a new, closed connection for CLSID_Connection; REGDB_E_CLASSNOTREG else.
    com::HRESULT CreateInstance(const char* clsid, std::int32_t context = CLSCTX_ALL);
};

}  // namespace ado
