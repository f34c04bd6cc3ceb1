// One open database: the base layer's handle on it, its SQL execution and the
// typed readers (and a few writers) for the fields of a recordset's current row.
//
// The opening constructor picks the provider from the file's extension, opens
// the database and owns the connection: its destructor closes it. A copy shares
// the same connection but never closes it; a query through a copy after the
// owner is gone fails with the data-access layer's error.
//
// Failures: opening turns a com::_com_error into an S_SpaceException with the
// standard COM error text (see MakeComErrorException). SQL execution and value
// conversions let com::_com_error through. The field readers raise their own
// S_SpaceException for a field they cannot find or test for NULL.
//
// Every field operation takes the recordset by value (it holds its own counted
// reference for the call) and the field name as a NUL-terminated text, looked up
// without regard to ASCII case. The readers of a resolved field (ResolveField)
// take the recordset by reference and look nothing up: the caller holds it.
//
// Values given back for a NULL field: "" for a text, -1 for a signed number,
// 0xFFFFFFFF for an unsigned one, -99999.0 for a double or float, false for a
// bool, the null date for a date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "com/com_error.h"
#include "com/variant.h"
#include "s_onedate.h"
#include "s_spaceexception.h"

class S_OneDateTime;
class S_OnePositionOnEarth;

// A column of one result whose name was looked up once
// (S_DatabaseConnection::ResolveField), for a reader of many rows: the
// readers that take it find the field on each row without a lookup. A name
// the result lacks resolves too, so that reading it fails where, and as, the
// by-name reader would. Valid only with the recordset it was resolved on.
struct S_ResolvedField {
    const char* name = nullptr;  // as given, for the failure texts; the caller's, not copied
    std::int32_t column = -1;    // -1 when the result has no field of that name
};

// Fields of one result resolved together (S_DatabaseConnection::ResolveFields),
// their names and columns each side by side, so that a row's numbers are read
// in one call (GetDoubleFields) and a later result of the same query checked
// in one (StillResolves). Valid only with the recordset it was resolved on.
struct S_ResolvedFields {
    static constexpr std::size_t kMaxFields = 32;
    std::size_t count = 0;
    const char* names[kMaxFields];     // as given, the caller's, not copied
    std::int32_t columns[kMaxFields];  // -1 for a name the result lacks
    // The result's Recordset::ColumnListSerial when every name is spelt
    // there exactly as its column (StillResolves held), else 0.
    std::uint64_t columnList = 0;
    S_ResolvedField operator[](std::size_t i) const { return {names[i], columns[i]}; }
};

// The current row's values of a set of fields, read from the result with one
// call (S_DatabaseConnection::ReadRow) for the readers that take the row and
// a field's index in the set. Values that cannot be read so (a kind that
// needs a variant, a field the result lacks) are read by those readers one
// at a time, so that each field gives the value, marker, conversion and
// failure of the reader of a resolved field, raised when it is converted.
// Valid until the recordset moves; one made once may serve every row.
struct S_FieldsRow {
    std::size_t read = 0;  // values[i] holds field i for i < read
    ado::FieldView values[S_ResolvedFields::kMaxFields];
};

class S_DatabaseConnection {
  public:
    // Opens the database file at path; readOnly opens it for reading only.
    // Extensions (any case): ".mdb" Jet, ".accdb" Access 2007 and later (read
    // by the same Jet provider), ".mdf" SQL Server, ".sqlite"/".sqlite3"
    // SQLite; any other extension fails the open. Throws S_SpaceException with
    // the COM error text and path as its context when the open fails; no object
    // exists then.
    S_DatabaseConnection(const char* path, bool readOnly);
    // Shares other's connection without owning it; transactionDepth starts at 0
    // whatever other has open. Opens nothing, throws nothing of its own.
    S_DatabaseConnection(const S_DatabaseConnection& other);
    S_DatabaseConnection& operator=(const S_DatabaseConnection&) = delete;
    // Rolls back the transactions this object still counts, then closes the
    // connection if this object owns it. Never throws: failures there are dropped.
    ~S_DatabaseConnection();

    // The connection text the opening constructor uses for path: built from the
    // extension of the path's last component (lower-cased), "" for an unknown
    // extension or a null path. A path holding ";", "=" or quotes is written as
    // a quoted value so it can never add or change a key.
    static std::string BuildConnectionText(const char* path);

    // A new counted reference to the connection.
    ado::_ConnectionPtr GetConnection() const;
    // The account name of the process user, read at open; "" if it could not be read.
    std::string GetUserName() const;

    // Transactions through the connection's own methods. The count changes only
    // after the call returned; commit and rollback do nothing when none is open.
    // Throw com::_com_error.
    void BeginTransaction();
    void CommitTransaction();
    void RollbackTransaction();

    // Transactions through the SQL statements "BEGIN/COMMIT/ROLLBACK TRANSACTION";
    // they move the same count as the methods above. Throw com::_com_error.
    void BeginSqlTransaction();
    void CommitSqlTransaction();
    void RollbackSqlTransaction();

    // Runs one SQL text (Jet dialect) and returns its result, positioned on the
    // first row (or at its end when there is none). Throws com::_com_error.
    // With ado::adOpenForwardOnly the result is forward-only (ado::Recordset):
    // read once, a text read from it valid only until the next move; every
    // reader here reads either kind.
    ado::_RecordsetPtr ExecuteSql(const char* sql) const;
    ado::_RecordsetPtr ExecuteSql(const std::string& sql,
                                  ado::CursorTypeEnum cursorType = ado::adOpenStatic) const;

    // Whether the field holds NULL in the current row. Any failure (unknown field,
    // no current row, closed recordset) throws S_SpaceException
    // "Error determining status of field '<name>' from the database".
    bool IsFieldNull(ado::_RecordsetPtr recordset, const char* fieldName) const;

    // The readers below fail as IsFieldNull for a field they cannot reach, and
    // throw the conversion's com::_com_error for a value of the wrong kind.

    // The value as text with trailing " " removed (tabs and leading blanks stay).
    std::string GetStringField(ado::_RecordsetPtr recordset, const char* fieldName) const;
    // The value converted to a 32-bit integer; -1 for NULL.
    std::int32_t GetLongField(ado::_RecordsetPtr recordset, const char* fieldName) const;
    // As GetLongField, as unsigned; 0xFFFFFFFF for NULL. A negative value throws
    // S_SpaceException "Error retrieving contents of field '<name>' from the database".
    std::uint32_t GetUnsignedLongField(ado::_RecordsetPtr recordset, const char* fieldName) const;
    // The value converted to a double; -99999.0 for NULL.
    double GetDoubleField(ado::_RecordsetPtr recordset, const char* fieldName) const;
    // The value converted to bool; false for NULL.
    bool GetBoolField(ado::_RecordsetPtr recordset, const char* fieldName) const;
    // The value converted to a float; -99999.0f for NULL.
    float GetFloatField(ado::_RecordsetPtr recordset, const char* fieldName) const;
    // GetStringField's text copied into buffer, cut to bufferSize - 1 characters
    // and NUL-terminated. REQUIRES: bufferSize >= 1.
    void CopyStringField(ado::_RecordsetPtr recordset, const char* fieldName, char* buffer,
                         std::int32_t bufferSize) const;

    // A date split into year, month and day columns, each read as text and
    // converted as atol does; the null date when the year text is empty (the
    // other two are then not read). No range check.
    S_OneDate GetDateFields(ado::_RecordsetPtr recordset, const char* yearField,
                            const char* monthField, const char* dayField) const;
    // GetDateFields as "YYYY-MM-DD"; "0000-00-00" for the null date.
    std::string GetDateFieldsText(ado::_RecordsetPtr recordset, const char* yearField,
                                  const char* monthField, const char* dayField) const;
    // A date and time from six columns: the date as GetDateFields, hour, minute and
    // second through GetUnsignedLongField. Null when the year text is empty.
    S_OneDateTime GetDateTimeFields(ado::_RecordsetPtr recordset, const char* yearField,
                                    const char* monthField, const char* dayField,
                                    const char* hourField, const char* minuteField,
                                    const char* secondField) const;

    // The field of the recordset's result named fieldName (found as the
    // readers above find it) for the readers below. Never fails: a name that
    // cannot be found fails when it is read. REQUIRES: fieldName, when not
    // null, outlives the result.
    S_ResolvedField ResolveField(const ado::_RecordsetPtr& recordset, const char* fieldName) const;
    // Whether count fields resolved on an earlier result resolve to the same
    // columns on this one, so that they may be read on it as if resolved
    // there (a reader of many results of one query resolves them once). True
    // only when each name is spelt exactly as the column it was found at and
    // the result's names are unique; false for anything else, never a failure.
    bool StillResolves(const ado::_RecordsetPtr& recordset, const S_ResolvedField* fields,
                       std::size_t count) const;
    // ResolveField of each of count names (REQUIRES: count <= kMaxFields),
    // and StillResolves of the set.
    S_ResolvedFields ResolveFields(const ado::_RecordsetPtr& recordset, const char* const* names,
                                   std::size_t count) const;
    bool StillResolves(const ado::_RecordsetPtr& recordset, const S_ResolvedFields& fields) const;
    // The readers above for a resolved field: the same values, NULL markers,
    // conversions and failures (with the resolved name in their texts).
    std::string GetStringField(const ado::_RecordsetPtr& recordset,
                               const S_ResolvedField& field) const;
    // As CopyStringField; a text is copied from the result without a string
    // made for it.
    void CopyStringField(const ado::_RecordsetPtr& recordset, const S_ResolvedField& field,
                         char* buffer, std::int32_t bufferSize) const;
    std::int32_t GetLongField(const ado::_RecordsetPtr& recordset,
                              const S_ResolvedField& field) const;
    std::uint32_t GetUnsignedLongField(const ado::_RecordsetPtr& recordset,
                                       const S_ResolvedField& field) const;
    double GetDoubleField(const ado::_RecordsetPtr& recordset, const S_ResolvedField& field) const;
    // GetDoubleField for count fields, fields[i] into out[i], in that order:
    // the same values, markers, conversions and failures (the values before a
    // failure stored), with the row checked once for all the fields.
    void GetDoubleFields(const ado::_RecordsetPtr& recordset, const S_ResolvedField* fields,
                         std::size_t count, double* out) const;
    void GetDoubleFields(const ado::_RecordsetPtr& recordset, const S_ResolvedFields& fields,
                         double* out) const;
    S_OneDate GetDateFields(const ado::_RecordsetPtr& recordset, const S_ResolvedField& yearField,
                            const S_ResolvedField& monthField,
                            const S_ResolvedField& dayField) const;

    // The current row of a set of fields, and the readers above for field
    // (an index in fields) of the row read: the same values, markers,
    // conversions and failures as for the resolved field fields[field].
    void ReadRow(const ado::_RecordsetPtr& recordset, const S_ResolvedFields& fields,
                 S_FieldsRow* row) const;
    void CopyStringField(const ado::_RecordsetPtr& recordset, const S_ResolvedFields& fields,
                         const S_FieldsRow& row, std::size_t field, char* buffer,
                         std::int32_t bufferSize) const;
    std::int32_t GetLongField(const ado::_RecordsetPtr& recordset, const S_ResolvedFields& fields,
                              const S_FieldsRow& row, std::size_t field) const;
    std::uint32_t GetUnsignedLongField(const ado::_RecordsetPtr& recordset,
                                       const S_ResolvedFields& fields, const S_FieldsRow& row,
                                       std::size_t field) const;
    double GetDoubleField(const ado::_RecordsetPtr& recordset, const S_ResolvedFields& fields,
                          const S_FieldsRow& row, std::size_t field) const;
    S_OneDate GetDateFields(const ado::_RecordsetPtr& recordset, const S_ResolvedFields& fields,
                            const S_FieldsRow& row, std::size_t yearField, std::size_t monthField,
                            std::size_t dayField) const;

    // Long byte values. GetBlobField throws com::_com_error for an unknown field
    // and S_SpaceException when an element cannot be read.
    std::vector<std::uint8_t> GetBlobField(ado::_RecordsetPtr recordset,
                                           const char* fieldName) const;
    // Assign to the current row (saving it is the caller's Update). COM failures
    // are thrown as S_SpaceException with the COM error text, the field name as
    // context; safe-array failures as S_SpaceException.
    void SetBlobField(ado::_RecordsetPtr recordset, const char* fieldName,
                      std::vector<std::uint8_t> bytes);
    void AppendBlobChunk(ado::_RecordsetPtr recordset, const char* fieldName,
                         const com::_variant_t& chunk);
    // Assigns text; an empty text assigns the empty string, or no value at all
    // when clearWhenEmpty is true. Throws com::_com_error.
    void SetStringField(ado::_RecordsetPtr recordset, const char* fieldName,
                        const std::string& text, bool clearWhenEmpty);

    // Positions: degrees/minutes/seconds with hemisphere letters (eight fields),
    // decimal degrees (two fields), or both, which must agree. Each form must be
    // complete or absent; a partial one throws S_SpaceException.
    S_OnePositionOnEarth GetDmsPositionFields(
        ado::_RecordsetPtr recordset, const char* latitudeHemisphereField,
        const char* latitudeDegreesField, const char* latitudeMinutesField,
        const char* latitudeSecondsField, const char* longitudeHemisphereField,
        const char* longitudeDegreesField, const char* longitudeMinutesField,
        const char* longitudeSecondsField) const;
    S_OnePositionOnEarth GetDecimalPositionFields(ado::_RecordsetPtr recordset,
                                                  const char* latitudeField,
                                                  const char* longitudeField) const;
    S_OnePositionOnEarth GetPositionFields(
        ado::_RecordsetPtr recordset, const char* latitudeHemisphereField,
        const char* latitudeDegreesField, const char* latitudeMinutesField,
        const char* latitudeSecondsField, const char* longitudeHemisphereField,
        const char* longitudeDegreesField, const char* longitudeMinutesField,
        const char* longitudeSecondsField, const char* latitudeField,
        const char* longitudeField) const;

    // The failure record for a COM error: "<source>: Error <hr decimal> (0x<hr hex>)
    // <description> CONTEXT: '<context>'". The source is "Microsoft COM" unless hr
    // lies outside 0x80040200..0x8004FFFF and the error names a source.
    static S_SpaceException MakeComErrorException(const char* sourceFile, std::int32_t line,
                                                  const char* context,
                                                  const com::_com_error& error);
    // Throws MakeComErrorException's record.
    [[noreturn]] static void ThrowComError(const char* sourceFile, std::int32_t line,
                                           const char* context, const com::_com_error& error);

  private:
    void OpenConnection(const char* path, bool readOnly);
    // The field's value in the current row, found with one look-up. Fails as
    // IsFieldNull does. The reference stays valid while the recordset stays on
    // this row and the caller holds it.
    const com::_variant_t& LookUpFieldValue(const ado::_RecordsetPtr& recordset,
                                            const char* fieldName) const;
    // The field as the result holds it, found with one look-up; fails as
    // LookUpFieldValue does.
    ado::FieldView ReadField(const ado::_RecordsetPtr& recordset, const char* fieldName) const;

    ado::_ConnectionPtr connection;
    bool ownsConnection;
    std::int32_t transactionDepth;
    std::string userName;
};
