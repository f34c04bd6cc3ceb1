// Statement-based transactions, the further field readers (bool, float,
// fixed-buffer text, date texts, date and time, long byte values) and the
// writers for text and long byte fields.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "com/safearray.h"
#include "s_databaseconnection.h"
#include "s_missingnumber.h"
#include "s_onedatetime.h"
#include "s_textutil.h"

namespace {

using s_text::TextOrEmpty;

// Hands back the field object itself rather than its value, because the blob reader and the blob
// and text writers need its size, chunk and put operations. The bool and float readers go through
// LookUpFieldValue instead.
ado::FieldPtr LookUpField(const ado::_RecordsetPtr& recordset, const char* fieldName) {
    return recordset->GetFields()->GetItem(TextOrEmpty(fieldName));
}

// Frees the array on every way out of SetBlobField, including the throws in its copy loop. A
// unique_ptr skips its deleter when it holds null, so a failed creation never gets here.
struct SafeArrayDestroyer {
    void operator()(com::SAFEARRAY* array) const { com::SafeArrayDestroy(array); }
};
using SafeArrayHolder = std::unique_ptr<com::SAFEARRAY, SafeArrayDestroyer>;

constexpr com::VARTYPE kByteArray = com::VT_ARRAY | com::VT_UI1;

}  // namespace

// The depth goes up only after the statement has run. If Execute throws, the count stays as it was
// and a later commit or rollback is not sent for a transaction that never began.
void S_DatabaseConnection::BeginSqlTransaction() {
    ado::_ConnectionPtr current = GetConnection();
    current->Execute("BEGIN TRANSACTION", nullptr, ado::adCmdText).Release();
    ++transactionDepth;
}

// Without a counted BeginSqlTransaction this returns silently and sends nothing. After two begins
// the depth is 2, and each commit sends one statement and takes off one. A throwing Execute leaves
// the depth unchanged.
void S_DatabaseConnection::CommitSqlTransaction() {
    if (transactionDepth < 1) return;
    ado::_ConnectionPtr current = GetConnection();
    current->Execute("COMMIT TRANSACTION", nullptr, ado::adCmdText).Release();
    --transactionDepth;
}

// Shares the depth counter with CommitSqlTransaction, so a call at depth 0 does nothing, and
// cleanup code may call it without first checking whether a transaction was begun.
void S_DatabaseConnection::RollbackSqlTransaction() {
    if (transactionDepth < 1) return;
    ado::_ConnectionPtr current = GetConnection();
    current->Execute("ROLLBACK TRANSACTION", nullptr, ado::adCmdText).Release();
    --transactionDepth;
}

// NULL and a stored false give the same result, so a caller that must tell them apart has to look
// at the field another way.
bool S_DatabaseConnection::GetBoolField(ado::_RecordsetPtr recordset, const char* fieldName) const {
    const com::_variant_t& value = LookUpFieldValue(recordset, fieldName);
    if (value.IsNull()) return false;
    return value.ToBool();
}

float S_DatabaseConnection::GetFloatField(ado::_RecordsetPtr recordset,
                                          const char* fieldName) const {
    const com::_variant_t& value = LookUpFieldValue(recordset, fieldName);
    // The marker is narrowed to float here. Compare the result with S_MISSING_NUMBER cast to
    // float, since the double value may not survive the narrowing exactly.
    if (value.IsNull()) return static_cast<float>(S_MISSING_NUMBER);
    return value.vartype() == com::VT_R4 ? value.fltVal() : value.ToFloat();
}

void S_DatabaseConnection::CopyStringField(ado::_RecordsetPtr recordset, const char* fieldName,
                                           char* buffer, std::int32_t bufferSize) const {
    const std::string text = GetStringField(recordset, fieldName);
    // Without room for the terminating zero there is nothing that can be written.
    if (buffer == nullptr || bufferSize < 1) return;
    // The guard above keeps bufferSize - 1 from going negative, which the cast would turn into a
    // huge count. Longer text is cut without notice: with a bufferSize of 5, "abcdefg" becomes
    // "abcd" plus the terminating zero. The count is in bytes.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(bufferSize - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

std::string S_DatabaseConnection::GetDateFieldsText(ado::_RecordsetPtr recordset,
                                                    const char* yearField, const char* monthField,
                                                    const char* dayField) const {
    const S_OneDate date = GetDateFields(recordset, yearField, monthField, dayField);
    return date.GetYearText() + "-" + date.GetMonthText() + "-" + date.GetDayText();
}

// The year alone decides whether there is a value: when its text is empty, the default-constructed
// result is returned and the other five fields are not read. An empty month or day beside a filled
// year does not stop the read, but goes to SetDateTime as 0.
S_OneDateTime S_DatabaseConnection::GetDateTimeFields(ado::_RecordsetPtr recordset,
                                                      const char* yearField, const char* monthField,
                                                      const char* dayField, const char* hourField,
                                                      const char* minuteField,
                                                      const char* secondField) const {
    S_OneDateTime value;
    const std::string year = GetStringField(recordset, yearField);
    if (year.empty()) return value;
    const std::string month = GetStringField(recordset, monthField);
    const std::string day = GetStringField(recordset, dayField);
    const std::uint32_t hour = GetUnsignedLongField(recordset, hourField);
    const std::uint32_t minute = GetUnsignedLongField(recordset, minuteField);
    const std::uint32_t second = GetUnsignedLongField(recordset, secondField);
    // atol reads decimal, so "08" gives 8, and text that does not start with a number gives 0.
    value.SetDateTime(static_cast<std::uint32_t>(std::atol(year.c_str())),
                      static_cast<std::uint32_t>(std::atol(month.c_str())),
                      static_cast<std::uint32_t>(std::atol(day.c_str())), hour, minute, second);
    return value;
}

std::vector<std::uint8_t> S_DatabaseConnection::GetBlobField(ado::_RecordsetPtr recordset,
                                                             const char* fieldName) const {
    std::vector<std::uint8_t> result;
    ado::FieldPtr field = LookUpField(recordset, fieldName);
    const std::int32_t size = field->GetActualSize();
    // An empty vector stands for every field that reports no bytes; the caller cannot see why
    // there were none.
    if (size <= 0) return result;

    com::_variant_t chunk = field->GetChunk(size);
    // The conversion has to come before bytes() is used, because the array descriptor below
    // declares its elements to be single unsigned bytes.
    chunk.ChangeType(kByteArray);
    // The array is read element by element, so a chunk shorter than the size
    // the field reported is caught instead of read past its end.
    com::SAFEARRAY array{com::VT_UI1, 0, chunk.bytes()};
    result.reserve(static_cast<std::size_t>(size));
    for (std::int32_t index = 0; index < size; ++index) {
        std::uint8_t byte = 0;
        if (com::SafeArrayGetElement(&array, &index, &byte) != com::S_OK) {
            throw S_SpaceException(__FILE__, __LINE__, "PANIC: SafeArrayGetElement failed", false);
        }
        result.push_back(byte);
    }
    return result;
}

// Copies the bytes into a one-dimensional array, wraps that in a variant and passes it to
// AppendBlobChunk. An empty vector skips the loop but still sends an array of zero elements.
// Recordset Update is not called here, so saving the row is left to the caller.
void S_DatabaseConnection::SetBlobField(ado::_RecordsetPtr recordset, const char* fieldName,
                                        std::vector<std::uint8_t> bytes) {
    // Element count first, then the lower bound; the bound of 0 lets the loop use the same index
    // for the array and the vector.
    com::SAFEARRAYBOUND bound{static_cast<std::uint32_t>(bytes.size()), 0};
    SafeArrayHolder array(com::SafeArrayCreate(com::VT_UI1, 1, &bound));
    if (!array) {
        throw S_SpaceException(__FILE__, __LINE__, "PANIC: Could not create COM safe array", false);
    }
    const std::int32_t count = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t index = 0; index < count; ++index) {
        if (com::SafeArrayPutElement(array.get(), &index,
                                     &bytes[static_cast<std::size_t>(index)]) != com::S_OK) {
            throw S_SpaceException(__FILE__, __LINE__, "PANIC: SafeArrayPutElement failed", false);
        }
    }
    const com::_variant_t chunk = com::_variant_t::FromSafeArray(array.get());
    AppendBlobChunk(recordset, fieldName, chunk);
}

// The field lookup sits inside the try, so a failed lookup is reported with the field name just
// like a failed append. COM errors keep their details through ThrowComError; anything else is
// replaced by the general text. What ThrowComError throws is not caught by the second handler, as
// handlers of one try do not cover each other.
void S_DatabaseConnection::AppendBlobChunk(ado::_RecordsetPtr recordset, const char* fieldName,
                                           const com::_variant_t& chunk) {
    try {
        ado::FieldPtr field = LookUpField(recordset, fieldName);
        field->AppendChunk(chunk);
    } catch (const com::_com_error& e) {
        ThrowComError(__FILE__, __LINE__, TextOrEmpty(fieldName).c_str(), e);
    } catch (...) {
        // "occured" is kept as spelt: event handlers match the text as sent.
        throw S_SpaceException(
            __FILE__, __LINE__,
            "ERROR: Exception occured when updating BLOB field: '" + TextOrEmpty(fieldName) + "'",
            false);
    }
}

// clearWhenEmpty matters only for empty text: true puts a variant that holds no value, false puts
// a zero-length string. Like SetBlobField, this leaves Update to the caller.
void S_DatabaseConnection::SetStringField(ado::_RecordsetPtr recordset, const char* fieldName,
                                          const std::string& text, bool clearWhenEmpty) {
    ado::FieldPtr field = LookUpField(recordset, fieldName);
    if (!text.empty()) {
        field->PutValue(com::_variant_t(text));
    } else if (clearWhenEmpty) {
        field->PutValue(com::_variant_t());
    } else {
        field->PutValue(com::_variant_t(std::string()));
    }
}
