// _variant_t: storage, raw accessors and the change-type conversions.
#include "com/variant.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "com/ascii_text.h"
#include "com/com_error.h"
#include "com/safearray.h"

namespace com {
namespace {

// A decimal's magnitude has 96 bits; 128 leave room to multiply by 10 or double a remainder
// without overflow. The type is a compiler extension, which __extension__ lets through in strict
// modes.
__extension__ typedef unsigned __int128 U128;

constexpr VARTYPE kBytes = VT_ARRAY | VT_UI1;

using ascii::EqualsIgnoreCase;
using ascii::Trim;

// A decimal number in plain or exponent notation, blanks around allowed; no
// hexadecimal, infinities or NaN.
bool ParseNumber(const std::string& text, double* out) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    // strtod would also take forms such as 0x1F, inf and nan; the filter keeps them out.
    for (char c : t) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
            return false;
        }
    }
    // strtod sets errno on a range error but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The filter lets through strings like 1-2 or 1e, where strtod stops early; a rest means no
    // number.
    if (end != t.c_str() + t.size()) return false;
    // Too large a number is still a number: true with an infinity lets ToReal and ToInteger answer
    // DISP_E_OVERFLOW rather than a type mismatch. An underflow may also set ERANGE but goes on
    // with its tiny or zero result.
    if (errno == ERANGE && std::isinf(v)) {
        *out = v;  // caller reports the overflow
        return true;
    }
    *out = v;
    return true;
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3, which is odd,
// so it gives -2.
double RoundHalfEven(double x) {
    const double floor = std::floor(x);
    const double diff = x - floor;
    if (diff > 0.5) return floor + 1;
    if (diff < 0.5) return floor;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// q = n / d rounded half to even, for a non-negative n.
U128 DivRoundHalfEven(U128 n, U128 d) {
    U128 q = n / d, r = n % d;
    // 25000 / 10000 leaves q = 2 and r = 5000, an exact half with q even, so 2 stays; 35000 gives
    // 4.
    if (r * 2 > d || (r * 2 == d && (q & 1))) ++q;
    return q;
}

// 10^38 is the largest power that fits in 128 bits; the scales ParseDecimal produces end at 28.
U128 Pow10(int n) {
    U128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

U128 DecimalMagnitude(const DECIMAL& d) { return (static_cast<U128>(d.hi32) << 64) | d.lo64; }

std::string U128ToText(U128 v) {
    if (v == 0) return "0";
    std::string s;
    while (v != 0) {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return s;
}

std::string DecimalToText(const DECIMAL& d) {
    std::string digits = U128ToText(DecimalMagnitude(d));
    if (d.scale > 0) {
        // Pads so that a digit stands before the point: magnitude 5 with scale 2 becomes 005, then
        // 0.05. Trailing zeros stay, so 150 with scale 2 is 1.50.
        if (digits.size() <= d.scale) digits.insert(0, d.scale - digits.size() + 1, '0');
        digits.insert(digits.size() - d.scale, ".");
    }
    // A zero can carry the negative flag, for instance from the text -0; it is shown without a
    // sign.
    const bool zero = DecimalMagnitude(d) == 0;
    return (d.negative && !zero ? "-" : "") + digits;
}

std::string CurrencyToText(std::int64_t units) {
    const bool negative = units < 0;
    // Negating as unsigned also works for the smallest 64-bit integer, which has no positive
    // counterpart.
    const std::uint64_t mag =
        negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::string text = std::to_string(mag / 10000);
    std::uint64_t frac = mag % 10000;
    if (frac != 0) {
        char buffer[8];
        // Four places keep the leading zeros: 10500 units are 1 and 500, the latter printed as
        // 0500 and trimmed to 05, giving 1.05.
        std::snprintf(buffer, sizeof buffer, "%04u", static_cast<unsigned>(frac));
        std::string f = buffer;
        while (!f.empty() && f.back() == '0') f.pop_back();
        text += "." + f;
    }
    return negative ? "-" + text : text;
}

// Takes the lowest precision tried whose text reads back as the same value: 0.1 passes at 15
// digits, while 0.1 + 0.2 needs 17 and gives 0.30000000000000004. 17 digits identify any double
// and 9 any float, so for a number the last round succeeds; a NaN equals nothing and keeps the
// last text.
std::string DoubleToText(double v, bool single) {
    char buffer[40];
    const int first = single ? 6 : 15, last = single ? 9 : 17;
    for (int precision = first; precision <= last; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, v);
        if (single ? std::strtof(buffer, nullptr) == static_cast<float>(v)
                   : std::strtod(buffer, nullptr) == v) {
            break;
        }
    }
    return buffer;
}

// Parses "[-]digits[.digits]" (blanks around allowed) into an exact decimal.
bool ParseDecimal(const std::string& text, DECIMAL* out) {
    const std::string t = Trim(text);
    std::size_t i = 0;
    DECIMAL d{0, false, 0, 0};
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) d.negative = t[i++] == '-';
    U128 mag = 0;
    const U128 limit = (static_cast<U128>(1) << 96) - 1;
    bool anyDigit = false, point = false;
    int scale = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        // A second point falls through to the digit test and is refused, as is an exponent.
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        anyDigit = true;
        if (point) {
            // Dropped digits are cut off without rounding, but must still be digits.
            if (scale == 28) continue;  // digits beyond the scale limit are dropped
            ++scale;
        }
        mag = mag * 10 + static_cast<unsigned>(c - '0');
        // Tested after each digit taken in, so mag stays far below the 128-bit limit.
        if (mag > limit) return false;
    }
    // Empty text, a lone sign and a lone point end here.
    if (!anyDigit) return false;
    d.scale = static_cast<std::uint8_t>(scale);
    d.hi32 = static_cast<std::uint32_t>(mag >> 64);
    d.lo64 = static_cast<std::uint64_t>(mag);
    *out = d;
    return true;
}

// The value of a numeric kind as a double; false for kinds that are not numbers.
bool AsDouble(const _variant_t& v, double* out) {
    // The raw accessors throw on the wrong kind, so each is called only under its own case.
    // VT_NULL, texts and bytes reach the default.
    switch (v.vartype()) {
        case VT_EMPTY:
            *out = 0;
            return true;
        case VT_I2:
            *out = v.iVal();
            return true;
        case VT_I4:
            *out = v.lVal();
            return true;
        case VT_I8:
            *out = static_cast<double>(v.llVal());
            return true;
        case VT_UI1:
            *out = v.bVal();
            return true;
        case VT_R4:
            *out = v.fltVal();
            return true;
        case VT_R8:
            *out = v.dblVal();
            return true;
        case VT_DATE:
            *out = v.date();
            return true;
        // True is -1, the number that VARIANT_TRUE stands for.
        case VT_BOOL:
            *out = v.boolVal() ? -1 : 0;
            return true;
        case VT_CY:
            *out = static_cast<double>(v.cyVal().int64) / 10000.0;
            return true;
        case VT_DECIMAL: {
            const DECIMAL d = v.decVal();
            const double mag =
                static_cast<double>(DecimalMagnitude(d)) / static_cast<double>(Pow10(d.scale));
            *out = d.negative ? -mag : mag;
            return true;
        }
        default:
            return false;
    }
}

// An integer value of v, rounded half to even, within [lo, hi].
HRESULT ToInteger(const _variant_t& v, std::int64_t lo, std::int64_t hi, std::int64_t* out) {
    // Integer, currency and decimal kinds stay in integer arithmetic and meet the range test at
    // the end; the default case goes through a double and has its own test.
    std::int64_t result = 0;
    switch (v.vartype()) {
        case VT_I2:
            result = v.iVal();
            break;
        case VT_I4:
            result = v.lVal();
            break;
        case VT_I8:
            result = v.llVal();
            break;
        case VT_UI1:
            result = v.bVal();
            break;
        case VT_BOOL:
            result = v.boolVal() ? -1 : 0;
            break;
        case VT_EMPTY:
            result = 0;
            break;
        case VT_CY: {
            const std::int64_t u = v.cyVal().int64;
            const bool neg = u < 0;
            const U128 mag =
                neg ? static_cast<U128>(0 - static_cast<std::uint64_t>(u)) : static_cast<U128>(u);
            // -25000 units are -2.5: the magnitude rounds to 2 and the sign comes back after,
            // giving -2.
            const U128 q = DivRoundHalfEven(mag, 10000);
            result = neg ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
            break;
        }
        case VT_DECIMAL: {
            const DECIMAL d = v.decVal();
            const U128 q = DivRoundHalfEven(DecimalMagnitude(d), Pow10(d.scale));
            // A 96-bit magnitude may exceed 64 bits, so it is checked before the cast; lo and hi
            // come later.
            if (q > static_cast<U128>(std::numeric_limits<std::int64_t>::max())) {
                return DISP_E_OVERFLOW;
            }
            result = d.negative ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
            break;
        }
        default: {
            double x = 0;
            if (v.vartype() == VT_BSTR) {
                if (!ParseNumber(v.bstrVal(), &x)) return DISP_E_TYPEMISMATCH;
            } else if (!AsDouble(v, &x)) {
                return DISP_E_TYPEMISMATCH;
            }
            // Text too large for a double arrives here as an infinity.
            if (!std::isfinite(x)) return DISP_E_OVERFLOW;
            x = RoundHalfEven(x);
            // hi + 1 as a double is exact, or 2^63 for the largest 64-bit
            // integer, which itself has no double: either way the bound that
            // keeps the cast below defined.
            if (!(x >= static_cast<double>(lo) && x < static_cast<double>(hi) + 1.0)) {
                return DISP_E_OVERFLOW;
            }
            *out = static_cast<std::int64_t>(x);
            return S_OK;
        }
    }
    if (result < lo || result > hi) return DISP_E_OVERFLOW;
    *out = result;
    return S_OK;
}

// Text is parsed here because AsDouble refuses it. On DISP_E_OVERFLOW out may already hold the
// infinity, so callers must look at the result code first.
HRESULT ToReal(const _variant_t& v, double* out) {
    switch (v.vartype()) {
        case VT_BSTR:
            if (!ParseNumber(v.bstrVal(), out)) return DISP_E_TYPEMISMATCH;
            return std::isfinite(*out) ? S_OK : DISP_E_OVERFLOW;
        default:
            return AsDouble(v, out) ? S_OK : DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToText(const _variant_t& v, std::string* out) {
    switch (v.vartype()) {
        case VT_EMPTY:
            *out = "";
            return S_OK;
        case VT_BSTR:
            *out = v.bstrVal();
            return S_OK;
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_UI1: {
            std::int64_t n = 0;
            // With the full 64-bit range these kinds cannot fail, so the result code is not looked
            // at.
            ToInteger(v, std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max(), &n);
            *out = std::to_string(n);
            return S_OK;
        }
        case VT_R4:
            *out = DoubleToText(v.fltVal(), true);
            return S_OK;
        case VT_R8:
            *out = DoubleToText(v.dblVal(), false);
            return S_OK;
        case VT_CY:
            *out = CurrencyToText(v.cyVal().int64);
            return S_OK;
        case VT_DECIMAL:
            *out = DecimalToText(v.decVal());
            return S_OK;
        case VT_DATE:
            // A day count outside the calendar has no text form.
            if (!IsDateWithinCalendar(v.date())) return DISP_E_OVERFLOW;
            *out = DateToCanonicalText(v.date());
            return S_OK;
        case VT_BOOL:
            *out = v.boolVal() ? "True" : "False";
            return S_OK;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToBoolean(const _variant_t& v, bool* out) {
    if (v.vartype() == VT_BOOL) {
        *out = v.boolVal() != 0;
        return S_OK;
    }
    if (v.vartype() == VT_BSTR) {
        // The words are tried first; other text must be a number, so 0.5 is true, 0 is false, and
        // empty text is a type mismatch.
        const std::string t = Trim(v.bstrVal());
        if (EqualsIgnoreCase(t, "true")) {
            *out = true;
            return S_OK;
        }
        if (EqualsIgnoreCase(t, "false")) {
            *out = false;
            return S_OK;
        }
    }
    double x = 0;
    const HRESULT hr = ToReal(v, &x);
    if (FAILED(hr)) return hr;
    *out = x != 0;
    return S_OK;
}

HRESULT ToDate(const _variant_t& v, DATE* out) {
    if (v.vartype() == VT_BSTR) {
        // Only canonical date text is taken: a text holding a plain number, such as 45000, is a
        // mismatch, though the number itself would convert.
        return DateFromCanonicalText(v.bstrVal(), out) ? S_OK : DISP_E_TYPEMISMATCH;
    }
    double x = 0;
    const HRESULT hr = ToReal(v, &x);
    if (FAILED(hr)) return hr;
    // Numbers are day counts: 2.5 is 1900-01-01 at noon.
    if (!IsDateWithinCalendar(x)) return DISP_E_OVERFLOW;
    *out = x;
    return S_OK;
}

HRESULT ToCurrency(const _variant_t& v, CY* out) {
    if (v.vartype() == VT_CY) {
        *out = v.cyVal();
        return S_OK;
    }
    std::int64_t n = 0;
    switch (v.vartype()) {
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_UI1:
        case VT_BOOL:
        case VT_EMPTY: {
            // Bounding n by the largest integer / 10000 keeps the multiplication below from
            // overflowing.
            const std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 10000;
            const HRESULT hr = ToInteger(v, -limit, limit, &n);
            if (FAILED(hr)) return hr;
            out->int64 = n * 10000;
            return S_OK;
        }
        default:
            break;
    }
    double x = 0;
    const HRESULT hr = ToReal(v, &x);
    if (FAILED(hr)) return hr;
    // Text, reals, dates and decimals are rounded to the nearest 1/10000 as doubles.
    x = RoundHalfEven(x * 10000.0);
    // The bounds lie just inside the 64-bit range, so the cast is defined; written with !, the
    // test also turns away a NaN.
    if (!(x >= -9.2233720368547e18 && x <= 9.2233720368547e18)) return DISP_E_OVERFLOW;
    out->int64 = static_cast<std::int64_t>(x);
    return S_OK;
}

HRESULT ToDecimal(const _variant_t& v, DECIMAL* out) {
    switch (v.vartype()) {
        case VT_DECIMAL:
            *out = v.decVal();
            return S_OK;
        case VT_BSTR:
            return ParseDecimal(v.bstrVal(), out) ? S_OK : DISP_E_TYPEMISMATCH;
        case VT_CY: {
            const std::int64_t u = v.cyVal().int64;
            // Scale 4 takes the units over unchanged: 12500 units become 12500 with scale 4, that
            // is 1.2500.
            DECIMAL d{4, u < 0, 0, 0};
            d.lo64 = u < 0 ? 0 - static_cast<std::uint64_t>(u) : static_cast<std::uint64_t>(u);
            *out = d;
            return S_OK;
        }
        case VT_R4:
        case VT_R8:
        case VT_DATE: {
            double x = 0;
            AsDouble(v, &x);
            if (!std::isfinite(x)) return DISP_E_OVERFLOW;
            char buffer[64];
            // Fifteen digits hide the binary remainder of a double: 0.1 gives 0.1 and not its long
            // expansion.
            std::snprintf(buffer, sizeof buffer, "%.15g", x);
            // ParseDecimal knows no exponents, so such numbers are printed again in plain
            // notation: those below 1 with 28 places, the largest scale, and the others, from
            // about 1e15 up, with none. A value such as 1e-30 becomes zero.
            if (std::strchr(buffer, 'e') != nullptr) {
                // The largest magnitude, 2^96 - 1, is about 7.92e28.
                if (std::fabs(x) >= 7.9e28) return DISP_E_OVERFLOW;
                std::snprintf(buffer, sizeof buffer, "%.*f", std::fabs(x) < 1 ? 28 : 0, x);
            }
            return ParseDecimal(buffer, out) ? S_OK : DISP_E_OVERFLOW;
        }
        // Integers, booleans and an empty value get scale 0; VT_NULL and bytes come back from
        // ToInteger as a mismatch.
        default: {
            std::int64_t n = 0;
            const HRESULT hr = ToInteger(v, std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max(), &n);
            if (FAILED(hr)) return hr;
            DECIMAL d{0, n < 0, 0, 0};
            d.lo64 = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
            *out = d;
            return S_OK;
        }
    }
}

// The accessors call this before reading their storage, so that a member is read only under the
// kind it was stored for.
[[noreturn]] void Mismatch() { throw _com_error(DISP_E_TYPEMISMATCH); }

}  // namespace

_variant_t::_variant_t() = default;
_variant_t::_variant_t(const _variant_t&) = default;
_variant_t::_variant_t(_variant_t&& other) noexcept
    : vt_(other.vt_),
      num_(other.num_),
      text_(std::move(other.text_)),
      bytes_(std::move(other.bytes_)) {
    // Leaves the source a plain empty value, whatever state the moved string and vector are in.
    other.vt_ = VT_EMPTY;
}
_variant_t& _variant_t::operator=(const _variant_t&) = default;
_variant_t& _variant_t::operator=(_variant_t&& other) noexcept {
    vt_ = other.vt_;
    num_ = other.num_;
    text_ = std::move(other.text_);
    bytes_ = std::move(other.bytes_);
    other.vt_ = VT_EMPTY;
    return *this;
}
_variant_t::~_variant_t() = default;

void _variant_t::Reset() {
    vt_ = VT_EMPTY;
    num_.i64 = 0;
    text_.clear();
    bytes_.clear();
}

// Null and empty differ: an empty value converts to 0, false or empty text, a null one only to
// VT_NULL.
_variant_t _variant_t::Null() {
    _variant_t v;
    v.vt_ = VT_NULL;
    return v;
}

// Dates share the r8 member with doubles and differ only in vt_, hence a factory in place of a
// constructor. The range is not checked here.
_variant_t _variant_t::FromDate(DATE days) {
    _variant_t v;
    v.vt_ = VT_DATE;
    v.num_.r8 = days;
    return v;
}

_variant_t _variant_t::FromBytes(std::vector<std::uint8_t> bytes) {
    _variant_t v;
    v.vt_ = kBytes;
    v.bytes_ = std::move(bytes);
    return v;
}

_variant_t _variant_t::FromSafeArray(const SAFEARRAY* array) {
    if (array == nullptr || array->elementType != VT_UI1) throw _com_error(E_INVALIDARG);
    // Copies the bytes, so the array stays the caller's to destroy; its lower bound is not kept.
    return FromBytes(array->data);
}

// The integer kinds and bool all store in i64, and their accessors narrow it back.
_variant_t::_variant_t(std::int16_t v) : vt_(VT_I2) { num_.i64 = v; }
_variant_t::_variant_t(std::int32_t v) : vt_(VT_I4) { num_.i64 = v; }
_variant_t::_variant_t(std::int64_t v) : vt_(VT_I8) { num_.i64 = v; }
_variant_t::_variant_t(std::uint8_t v) : vt_(VT_UI1) { num_.i64 = v; }
_variant_t::_variant_t(float v) : vt_(VT_R4) { num_.r4 = v; }
_variant_t::_variant_t(double v) : vt_(VT_R8) { num_.r8 = v; }
_variant_t::_variant_t(bool v) : vt_(VT_BOOL) { num_.i64 = v ? VARIANT_TRUE : VARIANT_FALSE; }
_variant_t::_variant_t(CY v) : vt_(VT_CY) { num_.cy = v; }
_variant_t::_variant_t(DECIMAL v) : vt_(VT_DECIMAL) { num_.dec = v; }
// A null pointer gives empty text of kind VT_BSTR, not a null value.
_variant_t::_variant_t(const char* v) : vt_(VT_BSTR), text_(v ? v : "") {}
_variant_t::_variant_t(std::string v) : vt_(VT_BSTR), text_(std::move(v)) {}

// The accessors convert nothing: a 32-bit integer read with iVal throws. ToInt32 and its fellows
// convert.
std::int16_t _variant_t::iVal() const {
    if (vt_ != VT_I2) Mismatch();
    return static_cast<std::int16_t>(num_.i64);
}
std::int32_t _variant_t::lVal() const {
    if (vt_ != VT_I4) Mismatch();
    return static_cast<std::int32_t>(num_.i64);
}
std::int64_t _variant_t::llVal() const {
    if (vt_ != VT_I8) Mismatch();
    return num_.i64;
}
std::uint8_t _variant_t::bVal() const {
    if (vt_ != VT_UI1) Mismatch();
    return static_cast<std::uint8_t>(num_.i64);
}
float _variant_t::fltVal() const {
    if (vt_ != VT_R4) Mismatch();
    return num_.r4;
}
double _variant_t::dblVal() const {
    if (vt_ != VT_R8) Mismatch();
    return num_.r8;
}
VARIANT_BOOL _variant_t::boolVal() const {
    if (vt_ != VT_BOOL) Mismatch();
    return static_cast<VARIANT_BOOL>(num_.i64);
}
CY _variant_t::cyVal() const {
    if (vt_ != VT_CY) Mismatch();
    return num_.cy;
}
DECIMAL _variant_t::decVal() const {
    if (vt_ != VT_DECIMAL) Mismatch();
    return num_.dec;
}
DATE _variant_t::date() const {
    if (vt_ != VT_DATE) Mismatch();
    return num_.r8;
}
// The reference points into this value and ends with it or with its next change.
const std::string& _variant_t::bstrVal() const {
    if (vt_ != VT_BSTR) Mismatch();
    return text_;
}
const std::vector<std::uint8_t>& _variant_t::bytes() const {
    if (vt_ != kBytes) Mismatch();
    return bytes_;
}

// Reports failure by code and touches out only on success; the wrappers below turn the code into
// an exception.
HRESULT _variant_t::ChangeTypeTo(VARTYPE target, _variant_t& out) const {
    // Comes before the VT_NULL test, so null to null succeeds, and so does any kind to itself.
    if (target == vt_) {
        out = *this;
        return S_OK;
    }
    if (vt_ == VT_NULL) return DISP_E_TYPEMISMATCH;
    HRESULT hr = S_OK;
    switch (target) {
        case VT_EMPTY:
            out = _variant_t();
            return S_OK;
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_UI1: {
            std::int64_t n = 0;
            const std::int64_t lo = target == VT_I2    ? std::numeric_limits<std::int16_t>::min()
                                    : target == VT_I4  ? std::numeric_limits<std::int32_t>::min()
                                    : target == VT_UI1 ? 0
                                                       : std::numeric_limits<std::int64_t>::min();
            const std::int64_t hi = target == VT_I2    ? std::numeric_limits<std::int16_t>::max()
                                    : target == VT_I4  ? std::numeric_limits<std::int32_t>::max()
                                    : target == VT_UI1 ? 255
                                                       : std::numeric_limits<std::int64_t>::max();
            hr = ToInteger(*this, lo, hi, &n);
            if (FAILED(hr)) return hr;
            if (target == VT_I2) out = _variant_t(static_cast<std::int16_t>(n));
            if (target == VT_I4) out = _variant_t(static_cast<std::int32_t>(n));
            if (target == VT_I8) out = _variant_t(static_cast<std::int64_t>(n));
            if (target == VT_UI1) out = _variant_t(static_cast<std::uint8_t>(n));
            return S_OK;
        }
        case VT_R8:
        case VT_R4: {
            double x = 0;
            hr = ToReal(*this, &x);
            if (FAILED(hr)) return hr;
            if (target == VT_R4) {
                // Tested before the cast, which is undefined for a finite double beyond the range
                // of float.
                if (std::fabs(x) > FLT_MAX) return DISP_E_OVERFLOW;
                out = _variant_t(static_cast<float>(x));
            } else {
                out = _variant_t(x);
            }
            return S_OK;
        }
        case VT_BOOL: {
            bool b = false;
            hr = ToBoolean(*this, &b);
            if (FAILED(hr)) return hr;
            out = _variant_t(b);
            return S_OK;
        }
        case VT_BSTR: {
            std::string text;
            hr = ToText(*this, &text);
            if (FAILED(hr)) return hr;
            out = _variant_t(std::move(text));
            return S_OK;
        }
        case VT_DATE: {
            DATE d = 0;
            hr = ToDate(*this, &d);
            if (FAILED(hr)) return hr;
            out = FromDate(d);
            return S_OK;
        }
        case VT_CY: {
            CY cy{0};
            hr = ToCurrency(*this, &cy);
            if (FAILED(hr)) return hr;
            out = _variant_t(cy);
            return S_OK;
        }
        case VT_DECIMAL: {
            DECIMAL d{};
            hr = ToDecimal(*this, &d);
            if (FAILED(hr)) return hr;
            out = _variant_t(d);
            return S_OK;
        }
        // Text becomes its raw bytes without a terminator; there is no way back, as ToText refuses
        // bytes.
        case kBytes:
            if (vt_ == VT_BSTR) {
                out = FromBytes(std::vector<std::uint8_t>(text_.begin(), text_.end()));
                return S_OK;
            }
            return DISP_E_TYPEMISMATCH;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

namespace {

const char* KindName(VARTYPE vt) {
    switch (vt) {
        case VT_I2:
            return "a 16-bit integer";
        case VT_I4:
            return "a 32-bit integer";
        case VT_I8:
            return "a 64-bit integer";
        case VT_UI1:
            return "a byte";
        case VT_R4:
            return "a single-precision number";
        case VT_R8:
            return "a double-precision number";
        case VT_CY:
            return "a currency amount";
        case VT_DECIMAL:
            return "a decimal";
        case VT_DATE:
            return "a date";
        case VT_BSTR:
            return "a text";
        case VT_BOOL:
            return "a Yes/No value";
        case kBytes:
            return "bytes";
        default:
            return "that kind";
    }
}

// A failed conversion says what failed, so that a report of it gives a reason
// and not only a code: the value (its text, cut short) and the kind it was to
// become.
[[noreturn]] void ThrowConversionFailure(HRESULT hr, const _variant_t& value, VARTYPE target) {
    // Builds, for 70000 to VT_I2: The value '70000' is out of the range of a 16-bit integer.
    // ChangeTypeTo is used because it returns a code; Converted would end up here again.
    std::string shown;
    _variant_t text;
    if (value.IsNull()) {
        shown = "NULL";
    } else if (value.vartype() == kBytes) {
        shown = std::to_string(value.bytes().size()) + " bytes";
    } else if (SUCCEEDED(value.ChangeTypeTo(VT_BSTR, text))) {
        constexpr std::size_t kShownLength = 60;
        shown = "'" + text.bstrVal().substr(0, kShownLength) +
                (text.bstrVal().size() > kShownLength ? "...'" : "'");
    } else {
        // For values without a text, such as a date outside the calendar, only the kind is named.
        shown = std::string("of ") + KindName(value.vartype());
    }
    const std::string description =
        hr == DISP_E_OVERFLOW
            ? "The value " + shown + " is out of the range of " + KindName(target) + "."
            : "The value " + shown + " cannot be converted to " + KindName(target) + ".";
    throw _com_error(hr, std::string(), description);
}

_variant_t Converted(const _variant_t& v, VARTYPE target) {
    _variant_t out;
    const HRESULT hr = v.ChangeTypeTo(target, out);
    if (FAILED(hr)) ThrowConversionFailure(hr, v, target);
    return out;
}

}  // namespace

// The new value is complete before the assignment, so a failed conversion leaves this one as it
// was.
void _variant_t::ChangeType(VARTYPE target) { *this = Converted(*this, target); }

// The kind that already fits skips the conversion and its copy; the other To methods do the same.
std::int32_t _variant_t::ToInt32() const {
    if (vt_ == VT_I4) return static_cast<std::int32_t>(num_.i64);
    return Converted(*this, VT_I4).lVal();
}
double _variant_t::ToDouble() const {
    if (vt_ == VT_R8) return num_.r8;
    return Converted(*this, VT_R8).dblVal();
}
float _variant_t::ToFloat() const {
    if (vt_ == VT_R4) return num_.r4;
    return Converted(*this, VT_R4).fltVal();
}
bool _variant_t::ToBool() const {
    if (vt_ == VT_BOOL) return num_.i64 != 0;
    return Converted(*this, VT_BOOL).boolVal() == VARIANT_TRUE;
}
std::string _variant_t::ToString() const {
    if (vt_ == VT_BSTR) return text_;
    return Converted(*this, VT_BSTR).bstrVal();
}
std::vector<std::uint8_t> _variant_t::ToBytes() const {
    if (vt_ == kBytes) return bytes_;
    return Converted(*this, kBytes).bytes();
}

// The unnamed parameter is ignored. The local out lets dest and src be the same object and keeps
// dest unchanged on failure.
HRESULT VariantChangeType(_variant_t* dest, const _variant_t* src, std::uint16_t, VARTYPE vt) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    _variant_t out;
    const HRESULT hr = src->ChangeTypeTo(vt, out);
    if (SUCCEEDED(hr)) *dest = std::move(out);
    return hr;
}

// Opens ParseDecimal, private to this unit, to outside callers; out is written only on success.
bool DecimalFromText(const std::string& text, DECIMAL* out) { return ParseDecimal(text, out); }

}  // namespace com
