// 32-bit result codes as the data-access layer reports them.
#pragma once

#include <cstdint>

namespace com {

using HRESULT = std::int32_t;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Codes written as the unsigned hexadecimal numbers they are known by.
constexpr HRESULT MakeHr(std::uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = MakeHr(0x80004005u);  // unspecified failure
constexpr HRESULT E_INVALIDARG = MakeHr(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = MakeHr(0x8007000Eu);
constexpr HRESULT E_POINTER = MakeHr(0x80004003u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHr(0x80040154u);  // unknown class identifier
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHr(0x80020005u);
constexpr HRESULT DISP_E_OVERFLOW = MakeHr(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = MakeHr(0x8002000Bu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHr(0x8002000Du);

// Data-access (OLE DB / ADO) codes.
constexpr HRESULT DB_E_ERRORSINCOMMAND = MakeHr(0x80040E14u);  // syntax error in the SQL text
constexpr HRESULT DB_E_NOTABLE = MakeHr(0x80040E37u);          // unknown table
constexpr HRESULT DB_E_BADCOLUMNID = MakeHr(0x80040E10u);      // unknown column / parameter
constexpr HRESULT DB_E_NOTSUPPORTED = MakeHr(0x80040E53u);     // operation refused by provider
constexpr HRESULT DB_SEC_E_PERMISSIONDENIED = MakeHr(0x80040E09u);
constexpr HRESULT DB_E_CANTFETCHBACKWARDS = MakeHr(0x80040E24u);   // a forward-only result rewound
constexpr HRESULT DB_E_INTEGRITYVIOLATION = MakeHr(0x80040E2Fu);   // constraint violated
constexpr HRESULT ADO_E_PROVIDER_NOT_FOUND = MakeHr(0x800A0E7Au);  // provider not installed
constexpr HRESULT ADO_E_ITEM_NOT_FOUND = MakeHr(0x800A0CC1u);      // no field of that name
constexpr HRESULT ADO_E_BOF_OR_EOF = MakeHr(0x800A0BCDu);          // no current record
constexpr HRESULT ADO_E_OBJECT_CLOSED = MakeHr(0x800A0E78u);       // object is closed
constexpr HRESULT ADO_E_OBJECT_OPEN = MakeHr(0x800A0E79u);         // object is already open
constexpr HRESULT ADO_E_ILLEGAL_OPERATION = MakeHr(0x800A0C93u);   // not allowed in this state

}  // namespace com
