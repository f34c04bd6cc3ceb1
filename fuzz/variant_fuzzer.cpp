// Variant conversions: from any source value to every kind, a conversion
// either succeeds with a value of the wanted kind or reports a failure code;
// ChangeType throws nothing but _com_error; the text forms of doubles and
// dates read back to the same value; the calendar helpers agree with each other.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "com/com_error.h"
#include "com/variant.h"

namespace {

using com::_variant_t;

template <typename T>
T Take(const std::uint8_t*& data, std::size_t& size) {
    T value{};
    const std::size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

_variant_t MakeSource(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t kind = Take<std::uint8_t>(data, size);
    switch (kind % 12) {
        case 0:
            return _variant_t(Take<double>(data, size));
        case 1:
            return _variant_t(Take<std::int64_t>(data, size));
        case 2:
            return _variant_t(Take<std::int32_t>(data, size));
        case 3:
            return _variant_t(Take<std::int16_t>(data, size));
        case 4:
            return _variant_t(Take<float>(data, size));
        case 5:
            return _variant_t(com::CY{Take<std::int64_t>(data, size)});
        case 6: {
            com::DECIMAL d{};
            d.scale = static_cast<std::uint8_t>(Take<std::uint8_t>(data, size) % 29);
            d.negative = Take<std::uint8_t>(data, size) & 1;
            d.hi32 = Take<std::uint32_t>(data, size);
            d.lo64 = Take<std::uint64_t>(data, size);
            return _variant_t(d);
        }
        case 7:
            return _variant_t::FromDate(Take<double>(data, size));
        case 8:
            return _variant_t((Take<std::uint8_t>(data, size) & 1) != 0);
        case 9:
            return _variant_t::FromBytes(std::vector<std::uint8_t>(data, data + size));
        default:
            return _variant_t(std::string(reinterpret_cast<const char*>(data), size));
    }
}

// Dates exist from 100-01-01 to 9999-12-31 23:59:59, their parts to the second.
bool InDateRange(double days) { return com::IsDateWithinCalendar(days); }

// Finite doubles and dates read back from their text form.
void CheckTextReadsBack(const _variant_t& converted, com::VARTYPE kind) {
    if (kind == com::VT_R8 && !std::isfinite(converted.dblVal())) return;
    if (kind == com::VT_DATE && !InDateRange(converted.date())) return;
    _variant_t text;
    if (com::FAILED(converted.ChangeTypeTo(com::VT_BSTR, text))) return;
    _variant_t back;
    if (com::FAILED(_variant_t(text.bstrVal()).ChangeTypeTo(kind, back))) std::abort();
    if (kind == com::VT_R8 && back.dblVal() != converted.dblVal()) std::abort();
    if (kind == com::VT_DATE && back.ToString() != text.bstrVal()) std::abort();
}

void CheckCalendar(double value) {
    if (!InDateRange(value)) return;
    // The parts, whole seconds, rebuild a value of the same parts.
    int y, mo, d, h, mi, s;
    com::DateToParts(value, &y, &mo, &d, &h, &mi, &s);
    com::DATE rebuilt = 0;
    if (!com::DateFromParts(y, mo, d, h, mi, s, &rebuilt)) std::abort();
    int parts[6];
    com::DateToParts(rebuilt, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
    if (parts[0] != y || parts[1] != mo || parts[2] != d || parts[3] != h || parts[4] != mi ||
        parts[5] != s)
        std::abort();
    // The text, to the millisecond, reads back as the same text.
    com::DATE parsed = 0;
    if (!com::DateFromCanonicalText(com::DateToCanonicalText(value), &parsed)) std::abort();
    if (com::DateToCanonicalText(parsed) != com::DateToCanonicalText(value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const _variant_t source = MakeSource(data, size);
    static const com::VARTYPE kKinds[] = {
        com::VT_EMPTY,   com::VT_NULL,
        com::VT_I2,      com::VT_I4,
        com::VT_I8,      com::VT_UI1,
        com::VT_R4,      com::VT_R8,
        com::VT_CY,      com::VT_DATE,
        com::VT_BSTR,    com::VT_BOOL,
        com::VT_DECIMAL, com::VT_ARRAY | com::VT_UI1,
    };
    for (com::VARTYPE kind : kKinds) {
        _variant_t out;
        const com::HRESULT hr = source.ChangeTypeTo(kind, out);
        if (com::SUCCEEDED(hr)) {
            if (out.vartype() != kind) std::abort();
            // A value made with FromDate is taken as it is; anything converted
            // into a date must be a real one.
            if (kind == com::VT_DATE && source.vartype() != com::VT_DATE &&
                !InDateRange(out.date())) {
                std::abort();
            }
            if (kind == com::VT_R8 || kind == com::VT_DATE) CheckTextReadsBack(out, kind);
            if (kind == com::VT_DATE) CheckCalendar(out.date());
        }
        _variant_t copy = source;
        try {
            copy.ChangeType(kind);
            if (com::FAILED(hr)) std::abort();  // the two forms must agree
        } catch (const com::_com_error& e) {
            if (e.Error() != hr) std::abort();
        }
    }
    return 0;
}
