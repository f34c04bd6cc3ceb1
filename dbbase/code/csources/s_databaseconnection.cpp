// Opening, copying and closing a database connection, SQL execution, the basic
// field readers, the date reader and the COM error text.
#include "s_databaseconnection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "ado/database_file.h"
#include "com/hresult.h"
#include "os/os.h"
#include "s_missingnumber.h"
#include "s_textutil.h"

namespace {

constexpr std::int32_t kNullLong = -1;
constexpr std::uint32_t kNullUnsignedLong = 0xFFFFFFFFu;

// Interface-defined result codes: their source is always reported as the generic one.
constexpr std::uint32_t kInterfaceCodeFirst = 0x80040200u;
constexpr std::uint32_t kInterfaceCodeLast = 0x8004FFFFu;

using s_text::TextOrEmpty;

// The text without its trailing " " (tabs and leading blanks stay).
std::string_view WithoutTrailingSpaces(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    return text.substr(0, end);
}

S_SpaceException FieldStatusError(const char* fieldName, std::int32_t line) {
    return S_SpaceException(
        __FILE__, line,
        "Error determining status of field '" + TextOrEmpty(fieldName) + "' from the database",
        false);
}

// One raising point for a field that cannot be reached by name or resolved,
// so that both report the same place.
[[noreturn]] void ThrowFieldStatusError(const char* fieldName) {
    throw FieldStatusError(fieldName, __LINE__);
}

// The resolved field of the current row as the result holds it, with no
// look-up; fails as a field that cannot be reached by name does.
void ReadResolved(const ado::_RecordsetPtr& recordset, const S_ResolvedField& field,
                  ado::FieldView* out) {
    const ado::Recordset* rows = recordset.GetInterfacePtr();
    if (rows == nullptr || !rows->ReadFieldAt(field.column, out)) {
        ThrowFieldStatusError(field.name);
    }
}

ado::FieldView ReadResolved(const ado::_RecordsetPtr& recordset, const S_ResolvedField& field) {
    ado::FieldView view;
    ReadResolved(recordset, field, &view);
    return view;
}

// Field i of a row read (S_DatabaseConnection::ReadRow): its value as read,
// or read now into *single as a resolved field is.
const ado::FieldView& FieldOfRow(const ado::_RecordsetPtr& recordset,
                                 const S_ResolvedFields& fields, const S_FieldsRow& row,
                                 std::size_t i, ado::FieldView* single) {
    if (i < row.read) return row.values[i];
    ReadResolved(recordset, fields[i], single);
    return *single;
}

// The conversions of a field as the result holds it, shared by the readers by
// name and those of a resolved field: numbers and texts as they are, every
// other kind through the variant's conversions.

// A text kept in the result, or the text of an integer, needs no variant.
std::string TextOf(const ado::_RecordsetPtr& recordset, const ado::FieldView& field) {
    switch (field.type) {
        case com::VT_NULL:
            return std::string();
        case com::VT_BSTR:
            return std::string(WithoutTrailingSpaces(field.text));
        case com::VT_I4:
        case com::VT_I8:
            return std::to_string(field.integer);
        default: {
            const std::string text = recordset->ValueAt(field.column).ToString();
            return std::string(WithoutTrailingSpaces(text));
        }
    }
}

std::int32_t LongOf(const ado::_RecordsetPtr& recordset, const ado::FieldView& field) {
    if (field.type == com::VT_NULL) return kNullLong;
    return field.type == com::VT_I4 ? static_cast<std::int32_t>(field.integer)
                                    : recordset->ValueAt(field.column).ToInt32();
}

std::uint32_t UnsignedLongOf(const ado::_RecordsetPtr& recordset, const ado::FieldView& field,
                             const char* fieldName) {
    if (field.type == com::VT_NULL) return kNullUnsignedLong;
    const std::int32_t number = field.type == com::VT_I4
                                    ? static_cast<std::int32_t>(field.integer)
                                    : recordset->ValueAt(field.column).ToInt32();
    if (number < 0) {
        throw S_SpaceException(
            __FILE__, __LINE__,
            "Error retrieving contents of field '" + TextOrEmpty(fieldName) + "' from the database",
            false);
    }
    return static_cast<std::uint32_t>(number);
}

// An integer becomes the double the variant's conversion gives, without one.
double DoubleOf(const ado::_RecordsetPtr& recordset, const ado::FieldView& field) {
    switch (field.type) {
        case com::VT_NULL:
            return S_MISSING_NUMBER;
        case com::VT_R8:
            return field.real;
        case com::VT_I4:
        case com::VT_I8:
            return static_cast<double>(field.integer);
        default:
            return recordset->ValueAt(field.column).ToDouble();
    }
}

// GetStringField's text cut to bufferSize - 1 bytes, NUL-terminated; a text
// kept in the result is copied from it directly.
void CopyText(std::string_view text, char* buffer, std::int32_t bufferSize) {
    // Without room for the terminating zero there is nothing that can be written.
    if (buffer == nullptr || bufferSize < 1) return;
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(bufferSize - 1));
    // An empty view may have no bytes at all to copy from (NULL's text).
    if (count != 0) std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

void CopyTextOf(const ado::_RecordsetPtr& recordset, const ado::FieldView& field, char* buffer,
                std::int32_t bufferSize) {
    switch (field.type) {
        case com::VT_BSTR:
            CopyText(WithoutTrailingSpaces(field.text), buffer, bufferSize);
            return;
        case com::VT_NULL:
            CopyText(std::string_view(), buffer, bufferSize);
            return;
        default:
            CopyText(TextOf(recordset, field), buffer, bufferSize);
            return;
    }
}

// atol of a text that need not end in a NUL: it reads up to the first NUL,
// as atol of the same text held in a string would.
long AtolOf(std::string_view text) {
    char copy[32];
    if (text.size() >= sizeof copy) return std::atol(std::string(text).c_str());
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return std::atol(copy);
}

// One part of a date: atol of the field's text as GetStringField gives it,
// or false when that text is empty. An integer (the number DatePart gives)
// reads as itself, the text of an integer being its decimal digits.
bool DatePartOf(const ado::_RecordsetPtr& recordset, const ado::FieldView& field, long* out) {
    switch (field.type) {
        case com::VT_NULL:
            return false;
        case com::VT_I4:
        case com::VT_I8:
            *out = static_cast<long>(field.integer);
            return true;
        case com::VT_BSTR: {
            const std::string_view text = WithoutTrailingSpaces(field.text);
            if (text.empty()) return false;
            *out = AtolOf(text);
            return true;
        }
        default: {
            const std::string text = TextOf(recordset, field);
            if (text.empty()) return false;
            *out = std::atol(text.c_str());
            return true;
        }
    }
}

// The date of three parts, each converted as atol does, with no range check:
// the null date when the year's text is empty (the month and day are then
// not read), 0 for a month or day whose text is empty.
template <class ReadPart>
S_OneDate DateOf(const ado::_RecordsetPtr& recordset, ReadPart readPart) {
    long year = 0;
    if (!DatePartOf(recordset, readPart(0), &year)) return S_OneDate();
    long month = 0;
    long day = 0;
    DatePartOf(recordset, readPart(1), &month);
    DatePartOf(recordset, readPart(2), &day);
    S_OneDate date;
    date.SetDate(static_cast<std::uint32_t>(year), static_cast<std::uint32_t>(month),
                 static_cast<std::uint32_t>(day));
    return date;
}

}  // namespace

std::string S_DatabaseConnection::BuildConnectionText(const char* path) {
    if (path == nullptr) return std::string();
    // The extension picks the provider, by the platform's one rule for it.
    return ado::ConnectionTextFor(ado::FileKindOfExtension(os::PathFindExtensionA(path)), path);
}

S_DatabaseConnection::S_DatabaseConnection(const char* path, bool readOnly)
    : connection(), ownsConnection(true), transactionDepth(0), userName() {
    OpenConnection(path, readOnly);
}

void S_DatabaseConnection::OpenConnection(const char* path, bool readOnly) {
    char nameBuffer[1024];
    os::DWORD nameSize = sizeof(nameBuffer);
    if (os::GetUserNameA(nameBuffer, &nameSize)) userName = nameBuffer;

    // The data-access layer here needs no per-thread COM apartment, so there is
    // nothing to initialise before creating the connection.

    const std::string text = BuildConnectionText(path);
    try {
        com::ThrowIfFailed(connection.CreateInstance(ado::CLSID_Connection));
        if (readOnly) connection->PutMode(ado::adModeRead);
        connection->Open(text, "", "", 0);
    } catch (const com::_com_error& e) {
        connection.Release();
        ThrowComError(__FILE__, __LINE__, path, e);
    }
}

S_DatabaseConnection::S_DatabaseConnection(const S_DatabaseConnection& other)
    : connection(other.GetConnection()),
      ownsConnection(false),
      transactionDepth(0),
      userName(other.GetUserName()) {}

S_DatabaseConnection::~S_DatabaseConnection() {
    // A failed roll-back leaves the count as it was; stop then rather than loop.
    try {
        while (transactionDepth > 0) RollbackTransaction();
    } catch (...) {
    }
    if (ownsConnection) {
        try {
            if (connection) connection->Close();
        } catch (...) {
        }
    }
}

ado::_ConnectionPtr S_DatabaseConnection::GetConnection() const { return connection; }

std::string S_DatabaseConnection::GetUserName() const { return userName; }

void S_DatabaseConnection::BeginTransaction() {
    connection->BeginTrans();
    ++transactionDepth;
}

void S_DatabaseConnection::CommitTransaction() {
    if (transactionDepth <= 0) return;
    connection->CommitTrans();
    --transactionDepth;
}

void S_DatabaseConnection::RollbackTransaction() {
    if (transactionDepth <= 0) return;
    connection->RollbackTrans();
    --transactionDepth;
}

ado::_RecordsetPtr S_DatabaseConnection::ExecuteSql(const char* sql) const {
    return ExecuteSql(TextOrEmpty(sql));
}

ado::_RecordsetPtr S_DatabaseConnection::ExecuteSql(const std::string& sql,
                                                    ado::CursorTypeEnum cursorType) const {
    ado::_ConnectionPtr current = GetConnection();
    return current->Execute(sql, nullptr, ado::adCmdText, cursorType);
}

const com::_variant_t& S_DatabaseConnection::LookUpFieldValue(const ado::_RecordsetPtr& recordset,
                                                              const char* fieldName) const {
    try {
        const com::_variant_t* value = recordset->FindValue(fieldName ? fieldName : "");
        if (value != nullptr) return *value;
    } catch (const std::bad_alloc&) {
        // A value that could not be made (read in place) is not a missing field.
        throw;
    } catch (...) {
    }
    throw FieldStatusError(fieldName, __LINE__);
}

ado::FieldView S_DatabaseConnection::ReadField(const ado::_RecordsetPtr& recordset,
                                               const char* fieldName) const {
    try {
        ado::FieldView field;
        if (recordset->FindField(fieldName ? fieldName : "", &field)) return field;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
    }
    ThrowFieldStatusError(fieldName);
}

bool S_DatabaseConnection::IsFieldNull(ado::_RecordsetPtr recordset, const char* fieldName) const {
    return ReadField(recordset, fieldName).type == com::VT_NULL;
}

std::string S_DatabaseConnection::GetStringField(ado::_RecordsetPtr recordset,
                                                 const char* fieldName) const {
    return TextOf(recordset, ReadField(recordset, fieldName));
}

std::int32_t S_DatabaseConnection::GetLongField(ado::_RecordsetPtr recordset,
                                                const char* fieldName) const {
    return LongOf(recordset, ReadField(recordset, fieldName));
}

std::uint32_t S_DatabaseConnection::GetUnsignedLongField(ado::_RecordsetPtr recordset,
                                                         const char* fieldName) const {
    return UnsignedLongOf(recordset, ReadField(recordset, fieldName), fieldName);
}

double S_DatabaseConnection::GetDoubleField(ado::_RecordsetPtr recordset,
                                            const char* fieldName) const {
    return DoubleOf(recordset, ReadField(recordset, fieldName));
}

S_OneDate S_DatabaseConnection::GetDateFields(ado::_RecordsetPtr recordset, const char* yearField,
                                              const char* monthField, const char* dayField) const {
    const char* const names[] = {yearField, monthField, dayField};
    return DateOf(recordset, [&](int part) { return ReadField(recordset, names[part]); });
}

// A column found once and then read by its position: nothing is looked up
// again, and the failure of a name the result lacks waits for its first read.
S_ResolvedField S_DatabaseConnection::ResolveField(const ado::_RecordsetPtr& recordset,
                                                   const char* fieldName) const {
    S_ResolvedField field;
    field.name = fieldName;
    try {
        field.column = recordset->FindColumn(fieldName ? fieldName : "");
    } catch (...) {
        // A closed recordset: every read of the field fails, as by name.
        field.column = -1;
    }
    return field;
}

S_ResolvedFields S_DatabaseConnection::ResolveFields(const ado::_RecordsetPtr& recordset,
                                                     const char* const* names,
                                                     std::size_t count) const {
    S_ResolvedFields fields;
    fields.count = count;
    std::copy(names, names + count, fields.names);
    const ado::Recordset* rows = recordset.GetInterfacePtr();
    if (rows == nullptr) {
        // Every read of the fields fails, as by name.
        std::fill(fields.columns, fields.columns + count, -1);
    } else if (rows->FindColumns(names, count, fields.columns)) {
        fields.columnList = rows->ColumnListSerial();
    }
    return fields;
}

bool S_DatabaseConnection::StillResolves(const ado::_RecordsetPtr& recordset,
                                         const S_ResolvedFields& fields) const {
    const ado::Recordset* rows = recordset.GetInterfacePtr();
    if (rows == nullptr) return false;
    // Another result of the same statement: the same names, checked already.
    if (fields.columnList != 0 && rows->ColumnListSerial() == fields.columnList) return true;
    return rows->HasColumnsNamed(fields.columns, fields.names, fields.count);
}

// The sets of the fields, a chunk at a time, for the readers of an array of
// fields.
template <class UseChunk>
static bool ForEachChunk(const S_ResolvedField* fields, std::size_t count, UseChunk useChunk) {
    S_ResolvedFields chunk;
    for (std::size_t done = 0; done < count; done += chunk.count) {
        chunk.count = std::min(S_ResolvedFields::kMaxFields, count - done);
        for (std::size_t i = 0; i < chunk.count; ++i) {
            chunk.names[i] = fields[done + i].name;
            chunk.columns[i] = fields[done + i].column;
        }
        if (!useChunk(chunk, done)) return false;
    }
    return true;
}

bool S_DatabaseConnection::StillResolves(const ado::_RecordsetPtr& recordset,
                                         const S_ResolvedField* fields, std::size_t count) const {
    if (recordset.GetInterfacePtr() == nullptr) return false;
    return ForEachChunk(fields, count, [&](const S_ResolvedFields& chunk, std::size_t) {
        return StillResolves(recordset, chunk);
    });
}

std::string S_DatabaseConnection::GetStringField(const ado::_RecordsetPtr& recordset,
                                                 const S_ResolvedField& field) const {
    return TextOf(recordset, ReadResolved(recordset, field));
}

void S_DatabaseConnection::CopyStringField(const ado::_RecordsetPtr& recordset,
                                           const S_ResolvedField& field, char* buffer,
                                           std::int32_t bufferSize) const {
    CopyTextOf(recordset, ReadResolved(recordset, field), buffer, bufferSize);
}

std::int32_t S_DatabaseConnection::GetLongField(const ado::_RecordsetPtr& recordset,
                                                const S_ResolvedField& field) const {
    return LongOf(recordset, ReadResolved(recordset, field));
}

std::uint32_t S_DatabaseConnection::GetUnsignedLongField(const ado::_RecordsetPtr& recordset,
                                                         const S_ResolvedField& field) const {
    return UnsignedLongOf(recordset, ReadResolved(recordset, field), field.name);
}

double S_DatabaseConnection::GetDoubleField(const ado::_RecordsetPtr& recordset,
                                            const S_ResolvedField& field) const {
    ado::FieldView view;
    ReadResolved(recordset, field, &view);
    return DoubleOf(recordset, view);
}

void S_DatabaseConnection::GetDoubleFields(const ado::_RecordsetPtr& recordset,
                                           const S_ResolvedFields& fields, double* out) const {
    const ado::Recordset* rows = recordset.GetInterfacePtr();
    std::size_t done = 0;
    while (done < fields.count) {
        if (rows != nullptr) {
            done += rows->ReadRealsAt(fields.columns + done, fields.count - done, S_MISSING_NUMBER,
                                      out + done);
            if (done == fields.count) return;
        }
        // A value that needs a conversion, or a field that cannot be read:
        // the one-field reader converts it or fails as it always has.
        out[done] = GetDoubleField(recordset, fields[done]);
        ++done;
    }
}

void S_DatabaseConnection::GetDoubleFields(const ado::_RecordsetPtr& recordset,
                                           const S_ResolvedField* fields, std::size_t count,
                                           double* out) const {
    ForEachChunk(fields, count, [&](const S_ResolvedFields& chunk, std::size_t done) {
        GetDoubleFields(recordset, chunk, out + done);
        return true;
    });
}

S_OneDate S_DatabaseConnection::GetDateFields(const ado::_RecordsetPtr& recordset,
                                              const S_ResolvedField& yearField,
                                              const S_ResolvedField& monthField,
                                              const S_ResolvedField& dayField) const {
    const S_ResolvedField* const fields[] = {&yearField, &monthField, &dayField};
    return DateOf(recordset, [&](int part) { return ReadResolved(recordset, *fields[part]); });
}

void S_DatabaseConnection::ReadRow(const ado::_RecordsetPtr& recordset,
                                   const S_ResolvedFields& fields, S_FieldsRow* row) const {
    const ado::Recordset* rows = recordset.GetInterfacePtr();
    row->read = rows != nullptr ? rows->ReadFieldsAt(fields.columns, fields.count, row->values) : 0;
}

void S_DatabaseConnection::CopyStringField(const ado::_RecordsetPtr& recordset,
                                           const S_ResolvedFields& fields, const S_FieldsRow& row,
                                           std::size_t field, char* buffer,
                                           std::int32_t bufferSize) const {
    ado::FieldView single;
    CopyTextOf(recordset, FieldOfRow(recordset, fields, row, field, &single), buffer, bufferSize);
}

std::int32_t S_DatabaseConnection::GetLongField(const ado::_RecordsetPtr& recordset,
                                                const S_ResolvedFields& fields,
                                                const S_FieldsRow& row, std::size_t field) const {
    ado::FieldView single;
    return LongOf(recordset, FieldOfRow(recordset, fields, row, field, &single));
}

std::uint32_t S_DatabaseConnection::GetUnsignedLongField(const ado::_RecordsetPtr& recordset,
                                                         const S_ResolvedFields& fields,
                                                         const S_FieldsRow& row,
                                                         std::size_t field) const {
    ado::FieldView single;
    return UnsignedLongOf(recordset, FieldOfRow(recordset, fields, row, field, &single),
                          fields.names[field]);
}

double S_DatabaseConnection::GetDoubleField(const ado::_RecordsetPtr& recordset,
                                            const S_ResolvedFields& fields, const S_FieldsRow& row,
                                            std::size_t field) const {
    ado::FieldView single;
    return DoubleOf(recordset, FieldOfRow(recordset, fields, row, field, &single));
}

S_OneDate S_DatabaseConnection::GetDateFields(const ado::_RecordsetPtr& recordset,
                                              const S_ResolvedFields& fields,
                                              const S_FieldsRow& row, std::size_t yearField,
                                              std::size_t monthField, std::size_t dayField) const {
    const std::size_t parts[] = {yearField, monthField, dayField};
    return DateOf(recordset, [&](int part) {
        ado::FieldView single;
        return FieldOfRow(recordset, fields, row, parts[part], &single);
    });
}

S_SpaceException S_DatabaseConnection::MakeComErrorException(const char* sourceFile,
                                                             std::int32_t line, const char* context,
                                                             const com::_com_error& error) {
    const std::uint32_t code = static_cast<std::uint32_t>(error.Error());
    std::string source = "Microsoft COM";
    const bool interfaceCode = code >= kInterfaceCodeFirst && code <= kInterfaceCodeLast;
    if (!interfaceCode && error.HasErrorInfo() && !error.Source().empty()) source = error.Source();

    char decimal[20];
    char hex[20];
    std::snprintf(decimal, sizeof(decimal), "%ld", static_cast<long>(error.Error()));
    std::snprintf(hex, sizeof(hex), "%lx", static_cast<unsigned long>(code));

    const std::string message = source + ":" + " Error " + decimal + " (0x" + hex + ")" + " " +
                                error.Description() + " CONTEXT: '" + TextOrEmpty(context) + "'";
    return S_SpaceException(TextOrEmpty(sourceFile), line, message, false);
}

void S_DatabaseConnection::ThrowComError(const char* sourceFile, std::int32_t line,
                                         const char* context, const com::_com_error& error) {
    throw MakeComErrorException(sourceFile, line, context, error);
}
