// A self-describing value, as the data-access layer hands field values around,
// and the change-type conversions between its kinds.
//
// Kinds and their text form (what ChangeType(VT_BSTR) gives):
//
//   kind        holds                                  text form
//   VT_EMPTY    nothing                                ""
//   VT_NULL     SQL NULL                               conversion fails (DISP_E_TYPEMISMATCH)
//   VT_I2/I4/I8 16/32/64-bit signed integer            decimal, "-12"
//   VT_UI1      unsigned byte                          decimal
//   VT_R4/VT_R8 single/double                          shortest text that reads back, "1e+20"
//   VT_CY       currency: int64 in units of 1/10000    fixed, trailing zeros dropped, "12.5"
//   VT_DECIMAL  exact decimal (sign, scale, 96 bits)   fixed, "-123.4500" keeps its scale
//   VT_DATE     days since 1899-12-30, time as fraction "YYYY-MM-DD", or "YYYY-MM-DD HH:MM:SS"
//                                                      when the time of day is not midnight,
//                                                      and ".fff" after for a fraction of a second
//   VT_BSTR     text (UTF-8)                           itself
//   VT_BOOL     VARIANT_TRUE (-1) or VARIANT_FALSE (0) "True" / "False"
//   VT_ARRAY|VT_UI1  bytes                             conversion fails (DISP_E_TYPEMISMATCH)
//
// Conversions (ChangeType):
//   to VT_I4   numbers rounded half to even; out of range -> DISP_E_OVERFLOW;
//              text parsed as a number first (leading/trailing blanks allowed),
//              non-numeric text -> DISP_E_TYPEMISMATCH; bool -> -1 / 0; date -> its day number.
//   to VT_R8 / VT_R4  numbers as is (R4 overflow -> DISP_E_OVERFLOW); text parsed; bool -1/0.
//   to VT_BOOL numbers: non-zero is VARIANT_TRUE; text "True"/"False" (any case) or a number.
//   to VT_BSTR the text form above.
//   to VT_DATE numbers as day counts within years 100..9999 (else, NaN
//              included, DISP_E_OVERFLOW); text by the one rule for dates
//              held as text (civil::ParseCanonicalText in com/civil_calendar.h).
//              A VT_DATE outside that range has no text form (DISP_E_OVERFLOW).
//   to VT_ARRAY|VT_UI1 only from bytes (and text, as its UTF-8 bytes).
//   VT_NULL converts to nothing but itself. VT_EMPTY converts to every kind but
//              VT_NULL and bytes: 0 for the numbers, "", false, and the date 0
//              (1899-12-30).
//   A conversion that throws (ChangeType, To*) gives the code with a description
//   naming the value and the kind it was to become, e.g. "The value '5000000000'
//   is out of the range of a 32-bit integer.", and no source; ChangeTypeTo and
//   VariantChangeType return the code alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "com/hresult.h"

namespace com {

using VARTYPE = std::uint16_t;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_ARRAY = 0x2000,
};

using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

using DATE = double;  // days since 1899-12-30; the fraction is the time of day

struct CY {
    std::int64_t int64;  // value times 10,000
};

struct DECIMAL {
    std::uint8_t scale;  // digits after the decimal point, 0..28
    bool negative;
    std::uint32_t hi32;  // upper 32 of the 96-bit magnitude
    std::uint64_t lo64;  // lower 64 of the 96-bit magnitude
};

struct SAFEARRAY;  // see com/safearray.h

class _variant_t {
  public:
    _variant_t();  // VT_EMPTY
    _variant_t(const _variant_t&);
    _variant_t(_variant_t&&) noexcept;
    _variant_t& operator=(const _variant_t&);
    _variant_t& operator=(_variant_t&&) noexcept;
    ~_variant_t();

    static _variant_t Null();
    static _variant_t FromDate(DATE days);
    static _variant_t FromBytes(std::vector<std::uint8_t> bytes);  // VT_ARRAY | VT_UI1
    // Takes a copy of a one-dimensional VT_UI1 safe array (VT_ARRAY | VT_UI1).
    static _variant_t FromSafeArray(const SAFEARRAY* array);

    _variant_t(std::int16_t v);  // VT_I2
    _variant_t(std::int32_t v);  // VT_I4
    _variant_t(std::int64_t v);  // VT_I8
    _variant_t(std::uint8_t v);  // VT_UI1
    _variant_t(float v);         // VT_R4
    _variant_t(double v);        // VT_R8
    _variant_t(bool v);          // VT_BOOL
    _variant_t(CY v);            // VT_CY
    _variant_t(DECIMAL v);       // VT_DECIMAL
    _variant_t(const char* v);   // VT_BSTR (null pointer gives the empty text)
    _variant_t(std::string v);   // VT_BSTR

    VARTYPE vartype() const { return vt_; }
    bool IsNull() const { return vt_ == VT_NULL; }
    bool IsEmpty() const { return vt_ == VT_EMPTY; }

    // Converts in place; throws _com_error with the HRESULT of the failed conversion.
    void ChangeType(VARTYPE target);
    // Converts a copy; returns the HRESULT instead of throwing.
    HRESULT ChangeTypeTo(VARTYPE target, _variant_t& out) const;

    // Raw accessors: valid only for the stated kind, else throw DISP_E_TYPEMISMATCH.
    std::int16_t iVal() const;
    std::int32_t lVal() const;
    std::int64_t llVal() const;
    std::uint8_t bVal() const;
    float fltVal() const;
    double dblVal() const;
    VARIANT_BOOL boolVal() const;
    CY cyVal() const;
    DECIMAL decVal() const;
    DATE date() const;
    const std::string& bstrVal() const;
    const std::vector<std::uint8_t>& bytes() const;  // VT_ARRAY | VT_UI1

    // Conversions of a copy, throwing _com_error as ChangeType does.
    std::int32_t ToInt32() const;
    double ToDouble() const;
    float ToFloat() const;
    bool ToBool() const;  // VT_BOOL: non-zero; other kinds: converted value == VARIANT_TRUE
    std::string ToString() const;
    std::vector<std::uint8_t> ToBytes() const;

  private:
    void Reset();

    VARTYPE vt_ = VT_EMPTY;
    union {
        std::int64_t i64;
        double r8;
        float r4;
        CY cy;
        DECIMAL dec;
    } num_{};
    std::string text_;                 // VT_BSTR
    std::vector<std::uint8_t> bytes_;  // VT_ARRAY | VT_UI1
};

// The system-style conversion: dest receives src converted to vt, or is left as it was.
HRESULT VariantChangeType(_variant_t* dest, const _variant_t* src, std::uint16_t flags, VARTYPE vt);

// VT_DATE values through the one calendar (com/civil_calendar.h), years
// 100..9999; their parts are whole seconds. DateFromParts returns false for an
// impossible date or time. DateToParts splits any finite value, rounded to the
// second.
bool DateFromParts(int year, int month, int day, int hour, int minute, int second, DATE* out);
void DateToParts(DATE value, int* year, int* month, int* day, int* hour, int* minute, int* second);
// True when value rounds to a second within 0100-01-01 .. 9999-12-31.
bool IsDateWithinCalendar(DATE value);
// Canonical text: "YYYY-MM-DD", or "YYYY-MM-DD HH:MM:SS" when the time is not
// midnight, "YYYY-MM-DD HH:MM:SS.fff" when it has a fraction of a second
// (rounded to the millisecond); "" for a value outside the calendar.
std::string DateToCanonicalText(DATE value);
// Reads a date held as text by the one rule of civil::ParseCanonicalText.
bool DateFromCanonicalText(const std::string& text, DATE* out);

// Reads "[-]digits[.digits]" (blanks around allowed) as an exact decimal; digits
// past 28 after the point are dropped. False for other text or more than 96 bits.
bool DecimalFromText(const std::string& text, DECIMAL* out);

}  // namespace com
