/*
 * Converts the stored bytes of one column value into the bytes or text sent on the wire.
 * EncodeValue does the work: it holds the size against FixedWidth, then switches on the type and
 * hands dates, decimals and texts to the helpers above it. WireType declares what EncodeValue
 * produces, so a change to one type's output has to be made in both. The type and collation tests
 * let a caller decide beforehand whether and how a column can be read. Nothing is kept between
 * calls.
 */
#include "mdf_values.h"

#include <cstring>

#include "../../jet/jet_wire.h"
// Only the header's arithmetic: the reader program links no platform code.
#include "com/civil_calendar.h"

namespace ado::sqlserver::reader {
namespace {

namespace wire = ado::jet::wire;

// The newer date types count days from 0001-01-01 and datetime and smalldatetime from 1900-01-01;
// subtracting one of these gives the days from 1970 that DateTimeText takes.
constexpr std::int64_t kDaysFrom0001To1970 = 719162;
constexpr std::int64_t kDaysFrom1900To1970 = 25567;

// Picks the shortest form for the code point: 0x20AC takes three bytes, E2 82 AC. Surrogates are
// not caught here; Utf8FromUtf16 replaces them before calling.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// n may be at most 8, or the shift would pass the width of the result; the calls here use 3 to 5.
std::uint64_t Le(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

void PutLe(std::string* out, std::uint64_t v, std::size_t n) {
    out->clear();
    for (std::size_t i = 0; i < n; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Writes exactly width digits, filling from the right: 7 at width 2 gives "07", and digits beyond
// the width are lost. The width must not exceed the buffer.
void Digits(std::string& out, std::uint64_t value, int width) {
    char buffer[24];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        buffer[i] = static_cast<char>('0' + value % 10);
    out.append(buffer, static_cast<std::size_t>(width));
}

std::uint64_t Pow10(int n) {
    std::uint64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// 'YYYY-MM-DD', then ' HH:MM:SS' unless the time is midnight, then the
// fraction's scale digits unless it is zero: the text the other providers
// give a date, with the fraction of a type that has one.
std::string DateTimeText(std::int64_t daysFrom1970, std::uint64_t units, int scale,
                         bool alwaysTime) {
    int y, mo, d;
    com::civil::CivilFromDays(daysFrom1970, y, mo, d);
    std::string out;
    // The year has four digits to fill, so anything else returns empty text, which EncodeValue
    // reports as failure.
    if (y < 0 || y > 9999) return out;
    Digits(out, static_cast<std::uint64_t>(y), 4);
    out.push_back('-');
    Digits(out, static_cast<std::uint64_t>(mo), 2);
    out.push_back('-');
    Digits(out, static_cast<std::uint64_t>(d), 2);
    // units counts steps of 10^-scale seconds since midnight: at scale 3, 45296007 is 45296
    // seconds and 7 thousandths, giving 12:34:56.007.
    const std::uint64_t perSecond = Pow10(scale);
    const std::uint64_t seconds = units / perSecond;
    const std::uint64_t fraction = units % perSecond;
    if (seconds == 0 && fraction == 0 && !alwaysTime) return out;
    out.push_back(' ');
    Digits(out, seconds / 3600, 2);
    out.push_back(':');
    Digits(out, seconds / 60 % 60, 2);
    out.push_back(':');
    Digits(out, seconds % 60, 2);
    if (fraction != 0) {
        out.push_back('.');
        Digits(out, fraction, scale);
    }
    return out;
}

// The smallest width that holds a day's units: scale 2 needs up to 8,640,000, which fits 3 bytes,
// scale 4 up to 864,000,000 in 4, and scale 7 up to 864,000,000,000 in 5.
std::size_t TimeWidth(int scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

// A decimal's sign byte (1 positive) and little-endian magnitude as exact text.
bool DecimalText(const std::uint8_t* data, std::size_t size, int scale, std::string* out) {
    // One sign byte and at most 16 magnitude bytes, which is what the buffer below holds.
    if (size < 2 || size > 17 || scale < 0 || scale > 38) return false;
    // The magnitude, most significant byte first, divided by ten until zero.
    std::uint8_t magnitude[16] = {};
    const std::size_t n = size - 1;
    for (std::size_t i = 0; i < n; ++i) magnitude[i] = data[size - 1 - i];
    std::string digits;
    // Each pass is one long division by ten and yields the next digit from the right. The bytes 01
    // 2C (300) become 00 1E (30) with remainder 0. The remainder is at most 9, so current is at
    // most 2559 and its quotient fits a byte. Testing for zero after the digit is stored lets a
    // zero value still give "0".
    for (;;) {
        unsigned remainder = 0;
        bool zero = true;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned current = (remainder << 8) | magnitude[i];
            magnitude[i] = static_cast<std::uint8_t>(current / 10);
            remainder = current % 10;
            if (magnitude[i] != 0) zero = false;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + remainder));
        if (zero) break;
    }
    while (digits.size() <= static_cast<std::size_t>(scale)) digits.insert(digits.begin(), '0');
    out->clear();
    // A zero stored with a negative sign is written without the minus.
    if (data[0] == 0 && digits.find_first_not_of("0") != std::string::npos) out->push_back('-');
    // The padding has left at least scale + 1 digits, so there is always one before the point: 5
    // at scale 2 became "005" and comes out as 0.05.
    out->append(digits, 0, digits.size() - static_cast<std::size_t>(scale));
    if (scale > 0) {
        out->push_back('.');
        out->append(digits, digits.size() - static_cast<std::size_t>(scale), std::string::npos);
    }
    return true;
}

}  // namespace

bool CollationIgnoresCase(std::uint32_t collation) { return (collation & 0x1000) != 0; }

// For example 0x3400D008 has family 8 and sort order 0x34, which is 52, so it passes; a sort order
// of 0 means a collation that is not one of the SQL ones.
bool CollationIsWindows1252(std::uint32_t collation) {
    const std::uint32_t sortOrder = collation >> 24;
    return (collation & 0xFFF) == 8 && (sortOrder == 0 || (sortOrder >= 51 && sortOrder <= 56));
}

// The names cover types that IsSupportedType refuses; a supported type comes out by number too,
// such as "type 56".
std::string TypeName(std::uint8_t type) {
    switch (type) {
        case 98:
            return "sql_variant";
        case 240:
            return "CLR type (hierarchyid, geometry, geography or user-defined)";
        case 241:
            return "xml";
        default:
            return "type " + std::to_string(type);
    }
}

// This list matches the cases of EncodeValue; a type added to one needs adding to the other.
bool IsSupportedType(std::uint8_t type) {
    switch (type) {
        case kImage:
        case kText:
        case kUniqueIdentifier:
        case kDate:
        case kTime:
        case kDateTime2:
        case kDateTimeOffset:
        case kTinyInt:
        case kSmallInt:
        case kInt:
        case kSmallDateTime:
        case kReal:
        case kMoney:
        case kDateTime:
        case kFloat:
        case kNText:
        case kBit:
        case kDecimal:
        case kNumeric:
        case kSmallMoney:
        case kBigInt:
        case kVarBinary:
        case kVarChar:
        case kBinary:
        case kChar:
        case kTimestamp:
        case kNVarChar:
        case kNChar:
            return true;
        default:
            return false;
    }
}

// These are the supported types for which FixedWidth returns 0 through its default case.
bool IsVariableType(std::uint8_t type) {
    switch (type) {
        case kImage:
        case kText:
        case kNText:
        case kVarBinary:
        case kVarChar:
        case kNVarChar:
            return true;
        default:
            return false;
    }
}

// A result of 0 also stands for an unknown type or a character or binary length that is not
// positive, and EncodeValue then skips its size check.
std::size_t FixedWidth(const ColumnType& c) {
    switch (c.type) {
        case kBit:
        case kTinyInt:
            return 1;
        case kSmallInt:
            return 2;
        case kInt:
        case kReal:
        case kSmallMoney:
        case kSmallDateTime:
            return 4;
        case kBigInt:
        case kFloat:
        case kMoney:
        case kDateTime:
        case kTimestamp:
            return 8;
        case kUniqueIdentifier:
            return 16;
        case kDate:
            return 3;
        case kTime:
            return TimeWidth(c.scale);
        case kDateTime2:
            // The date follows the time in 3 bytes, and datetimeoffset adds 2 more for its offset,
            // so datetimeoffset(7) takes 5 + 5 = 10.
            return TimeWidth(c.scale) + 3;
        case kDateTimeOffset:
            return TimeWidth(c.scale) + 5;
        case kDecimal:
        case kNumeric:
            // A sign byte plus 4, 8, 12 or 16 bytes of magnitude, by precision.
            return c.precision <= 9 ? 5 : c.precision <= 19 ? 9 : c.precision <= 28 ? 13 : 17;
        case kChar:
        case kNChar:
        case kBinary:
            return c.length > 0 ? static_cast<std::size_t>(c.length) : 0;
        default:
            return 0;
    }
}

std::uint8_t WireType(const ColumnType& c) {
    switch (c.type) {
        case kBit:
            return wire::kBool;
        case kTinyInt:
            return wire::kByte;
        case kSmallInt:
            return wire::kInt16;
        case kInt:
            return wire::kInt32;
        case kBigInt:
            return wire::kBigInt;
        case kReal:
            return wire::kSingle;
        case kFloat:
            return wire::kDouble;
        // Both share one wire type, which is why EncodeValue widens smallmoney to 8 bytes.
        case kMoney:
        case kSmallMoney:
            return wire::kMoney;
        case kDecimal:
        case kNumeric:
            return wire::kDecimalText;
        case kDateTime:
        case kSmallDateTime:
        case kDate:
        case kTime:
        case kDateTime2:
            return wire::kDateText;
        case kUniqueIdentifier:
            return wire::kGuid;
        case kBinary:
        case kVarBinary:
        case kTimestamp:
            return wire::kBinary;
        case kImage:
            return wire::kOle;
        default:
            return wire::kUtf8Text;  // the texts, and a date with its offset
    }
}

std::string Utf8FromUtf16(const std::uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        std::uint32_t u = U16(data + i);
        // A high surrogate counts only with a low one after it: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600. The extra step of 2 passes the low half, and the loop's own step passes
        // the high one.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < size) {
            const std::uint32_t low = U16(data + i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A lone half is replaced by itself, so the unit after it is still decoded in its own
        // right.
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        AppendUtf8(out, u);
    }
    return out;
}

std::string Utf8FromWindows1252(const std::uint8_t* data, std::size_t size) {
    static const std::uint16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        // Only 0x80 to 0x9F differ from the code point of the same number; 0x85, for instance,
        // takes entry 5, 0x2026.
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b);
    }
    return out;
}

// Use out only when the result is true, since a failed call may have changed it.
bool EncodeValue(const ColumnType& c, const std::uint8_t* data, std::size_t size,
                 unsigned bitPosition, std::string* out) {
    const std::size_t width = FixedWidth(c);
    // For fixed widths this makes the reads below stay inside data, as they do not look at size
    // again.
    if (width != 0 && size != width) return false;
    switch (c.type) {
        case kBit:
            // Bit columns share bytes, so the caller says which bit is meant: position 3 of 0x08
            // gives 1.
            if (bitPosition > 7) return false;
            PutLe(out, (data[0] >> bitPosition) & 1, 1);
            return true;
        case kTinyInt:
        case kSmallInt:
        case kInt:
        case kBigInt:
        case kReal:
        case kFloat:
        case kMoney:
            // Stored at their width, little-endian, as the wire carries them.
            out->assign(reinterpret_cast<const char*>(data), size);
            return true;
        case kSmallMoney: {
            // Going through a signed 32-bit value carries the sign into the upper bytes: -1
            // becomes eight bytes of FF.
            const auto v = static_cast<std::int64_t>(static_cast<std::int32_t>(U32(data)));
            PutLe(out, static_cast<std::uint64_t>(v), 8);
            return true;
        }
        case kDecimal:
        case kNumeric:
            return DecimalText(data, size, c.scale, out);
        case kDateTime: {
            // Days from 1900-01-01, then ticks of 1/300 s since midnight.
            const auto days = static_cast<std::int32_t>(U32(data + 4));
            const std::uint64_t ticks = U32(data);
            // This is one full day of ticks. The last valid tick, 25919999, gives 86399997 ms, or
            // 23:59:59.997, so rounding never reaches the next day.
            if (ticks >= 300ull * 86400) return false;
            // The milliseconds a tick count stands for: .000, .003, .007 ...
            const std::uint64_t ms = (ticks * 10 + 1) / 3;
            *out = DateTimeText(days - kDaysFrom1900To1970, ms, 3, false);
            return !out->empty();
        }
        // Minutes since midnight come first, then unsigned days from 1900-01-01. There are no
        // seconds, so 90 minutes become 5400 units at scale 0, shown as 01:30:00.
        case kSmallDateTime: {
            const std::uint32_t minutes = U16(data);
            const std::uint32_t days = U16(data + 2);
            if (minutes >= 24 * 60) return false;
            *out = DateTimeText(static_cast<std::int64_t>(days) - kDaysFrom1900To1970,
                                static_cast<std::uint64_t>(minutes) * 60, 0, false);
            return !out->empty();
        }
        case kDate:
            *out = DateTimeText(static_cast<std::int64_t>(Le(data, 3)) - kDaysFrom0001To1970, 0, 0,
                                false);
            return !out->empty();
        case kTime:
        case kDateTime2:
        case kDateTimeOffset: {
            // Checked before the scale is used for the width or the power of ten, both of which
            // assume 0 to 7.
            if (c.scale < 0 || c.scale > 7) return false;
            const std::size_t tw = TimeWidth(c.scale);
            std::uint64_t units = Le(data, tw);
            if (units >= 86400 * Pow10(c.scale)) return false;
            // Midnight yields the bare date here, because alwaysTime is false.
            if (c.type == kTime) {
                // A time of day as a date value holds it: on day zero, 1899-12-30.
                *out = DateTimeText(-25569, units, c.scale, false);
                return !out->empty();
            }
            std::int64_t days = static_cast<std::int64_t>(Le(data + tw, 3)) - kDaysFrom0001To1970;
            if (c.type == kDateTime2) {
                *out = DateTimeText(days, units, c.scale, false);
                return !out->empty();
            }
            // Stored in UTC with the offset of the local time it was given in,
            // shown as that local time and its offset.
            const auto offset = static_cast<std::int16_t>(U16(data + tw + 3));
            // With at most 14 hours of shift, the local time crosses no more than one midnight, so
            // a single day's correction below is enough.
            if (offset < -14 * 60 || offset > 14 * 60) return false;
            const std::uint64_t perMinute = 60 * Pow10(c.scale);
            const std::uint64_t perDay = 1440 * perMinute;
            std::int64_t local =
                static_cast<std::int64_t>(units) + offset * static_cast<std::int64_t>(perMinute);
            // 23:30 UTC at +01:00 is minute 1470, which becomes 00:30 on the next day; 00:30 at
            // -01:00 is minute -30, which becomes 23:30 on the day before.
            if (local < 0) {
                local += static_cast<std::int64_t>(perDay);
                days -= 1;
            } else if (local >= static_cast<std::int64_t>(perDay)) {
                local -= static_cast<std::int64_t>(perDay);
                days += 1;
            }
            *out = DateTimeText(days, static_cast<std::uint64_t>(local), c.scale, true);
            // Must come before the offset is appended, or a year out of range would no longer show
            // as empty text.
            if (out->empty()) return false;
            // The sign is written apart from the digits, as Digits takes unsigned values: -330
            // gives " -05:30".
            const int magnitude = offset < 0 ? -offset : offset;
            out->append(offset < 0 ? " -" : " +");
            Digits(*out, static_cast<std::uint64_t>(magnitude / 60), 2);
            out->push_back(':');
            Digits(*out, static_cast<std::uint64_t>(magnitude % 60), 2);
            return true;
        }
        // Copied byte for byte, so a uniqueidentifier keeps its stored byte order and a binary its
        // padding.
        case kUniqueIdentifier:
        case kBinary:
        case kVarBinary:
        case kImage:
        case kTimestamp:
            out->assign(reinterpret_cast<const char*>(data), size);
            return true;
        // The collation is not looked at here; the result is right only for columns that pass
        // CollationIsWindows1252. Trailing blanks of a char are kept.
        case kChar:
        case kVarChar:
        case kText:
            *out = Utf8FromWindows1252(data, size);
            return true;
        case kNChar:
        case kNVarChar:
        case kNText:
            *out = Utf8FromUtf16(data, size);
            return true;
        default:
            return false;
    }
}

}  // namespace ado::sqlserver::reader
