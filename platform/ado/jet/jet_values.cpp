/*
 * Turns values as stored in a data file into text, DECIMAL or double. The functions keep no state
 * and report input they cannot take by false or an empty string rather than by throwing.
 * DecodeText picks the decoder for a text's encoding; ComplexValuesText walks a packed list and
 * sends each element through ElementText, which relies on DecodeText and GuidText for those types.
 */
#include "ado/jet/jet_values.h"

#include <iconv.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ado/jet/jet_text.h"
#include "com/civil_calendar.h"
#include "com/variant.h"

namespace ado::jet {
namespace {

// Windows-1252's 0x80..0x9F; the five bytes it leaves undefined stand for the
// C1 control characters of the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80..0x9F need the table: 0x80 becomes U+20AC. The other bytes equal their code point, so
// 0xE9 is U+00E9.
std::string DecodeCp1252(const std::string& stored) {
    std::string out;
    out.reserve(stored.size());
    for (unsigned char c : stored) {
        if (c >= 0x80 && c < 0xA0)
            AppendUtf8(kCp1252High[c - 0x80], out);
        else
            AppendUtf8(c, out);
    }
    return out;
}

// False means only that iconv does not know the code page; out is then untouched. Bytes that
// cannot be converted do not make it fail.
bool DecodeWithIconv(const std::string& stored, unsigned codePage, std::string* out) {
    char name[16];
    std::snprintf(name, sizeof name, "CP%u", codePage);
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four bytes for each stored byte leave room even if each one turns into the three-byte
    // replacement character.
    std::string result(stored.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(stored.data());
    std::size_t inLeft = stored.size();
    char* dst = result.data();
    std::size_t outLeft = result.size();
    while (inLeft > 0) {
        // On an error iconv leaves in at the offending byte and dst after what it has written, so
        // the loop puts in a replacement, skips that one byte and resumes. A sequence cut off at
        // the end goes the same way.
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1)) break;
        if (outLeft < 3) break;
        // A byte the code page does not define: keep the replacement character.
        std::memcpy(dst, "\xEF\xBF\xBD", 3);
        dst += 3;
        outLeft -= 3;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    // outLeft is the unused tail of the buffer, so this keeps just the bytes written.
    result.resize(result.size() - outLeft);
    *out = std::move(result);
    return true;
}

}  // namespace

std::string DecodeText(const std::string& stored, const TextEncoding& encoding) {
    if (encoding.unicode)
        return Utf16TextToUtf8(reinterpret_cast<const unsigned char*>(stored.data()),
                               stored.size());
    // Code page 0 is treated as 1252, and so is a page that iconv cannot open.
    if (encoding.codePage != 1252 && encoding.codePage != 0) {
        std::string out;
        if (DecodeWithIconv(stored, encoding.codePage, &out)) return out;
    }
    return DecodeCp1252(stored);
}

// The first three groups are stored low byte first, the last eight bytes in order: 00 01 02 up to
// 0F gives {03020100-0504-0706-0809-0A0B0C0D0E0F}. Any size but 16 gives an empty string.
std::string GuidText(const std::string& stored) {
    if (stored.size() != 16) return {};
    const auto* b = reinterpret_cast<const unsigned char*>(stored.data());
    char text[40];
    std::snprintf(text, sizeof text,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

// Expects 19 digits of days since 0001-01-01, a colon, 12 digits of seconds within the day, 7
// digits of fraction, a colon and a 7. Days 0, seconds 3661 and fraction 5 give 0001-01-01
// 01:01:01.0000005. On false, text is left unchanged.
bool ExtendedDateText(const char* v, std::size_t n, std::string* text) {
    if (n != 42 || v[19] != ':' || v[39] != ':' || v[40] != '7') return false;
    auto number = [v](std::size_t from, std::size_t count, std::int64_t* out) {
        std::int64_t x = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (v[i] < '0' || v[i] > '9') return false;
            x = x * 10 + (v[i] - '0');
        }
        *out = x;
        return true;
    };
    std::int64_t days = 0, seconds = 0, units = 0;
    if (!number(0, 19, &days) || !number(20, 12, &seconds) || !number(32, 7, &units)) return false;
    // 0001-01-01 to 9999-12-31 is 3,652,059 days.
    if (days > 3652058 || seconds >= 86400) return false;
    // Moves the day count from its 0001-01-01 base to the epoch the calendar functions use.
    const com::civil::CivilDateTime c =
        com::civil::DateFromEpochDays(days + com::civil::DaysFromEpoch(1, 1, 1));
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.%07d", c.year, c.month, c.day,
                  static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60), static_cast<int>(units));
    *text = out;
    return true;
}

// After the sign byte come four 32-bit words, the most significant word first but each low byte
// first. With 0x80 in front, 39 30 00 00 as the last word, zeros between and scale 2, the value is
// -123.45. On false, value is left untouched.
bool NumericValue(const std::string& stored, int scale, com::DECIMAL* value) {
    if (stored.size() != 17 || scale < 0 || scale > 28) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(stored.data());
    auto word = [b](int i) {
        const unsigned char* p = b + 1 + 4 * i;
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    };
    if (word(0) != 0) return false;  // beyond 96 bits
    value->negative = (b[0] & 0x80) != 0;
    value->scale = static_cast<std::uint8_t>(scale);
    value->hi32 = word(1);
    value->lo64 = static_cast<std::uint64_t>(word(2)) << 32 | word(3);
    return true;
}

namespace {

// One value of a complex column as text; empty for a type without one.
std::string ElementText(int type, const std::string& v, const TextEncoding& encoding) {
    // Does not check the length, so each case compares v.size() before calling it. The casts to
    // signed types restore the sign: FF FF reads as 65535 and becomes -1.
    auto le = [&v](std::size_t width) {
        std::uint64_t x = 0;
        for (std::size_t i = 0; i < width; ++i)
            x |= static_cast<std::uint64_t>(static_cast<unsigned char>(v[i])) << (8 * i);
        return x;
    };
    char text[40];
    switch (type) {
        case 0x01:  // Yes/No
            return v.size() == 1 && v[0] ? "True" : "False";
        case 0x02:  // Byte
            return v.size() == 1 ? std::to_string(static_cast<unsigned char>(v[0])) : "";
        case 0x03:
            return v.size() == 2 ? std::to_string(static_cast<std::int16_t>(le(2))) : "";
        case 0x04:
            return v.size() == 4 ? std::to_string(static_cast<std::int32_t>(le(4))) : "";
        case 0x13:
            return v.size() == 8 ? std::to_string(static_cast<std::int64_t>(le(8))) : "";
        case 0x06:
        case 0x07: {
            // The shortest text that reads back as the stored number, so that
            // 0.1 is "0.1" rather than "0.10000000000000001".
            if (v.size() == 4) {
                float f;
                std::memcpy(&f, v.data(), 4);
                // Nine digits are enough for any float, and 17 below for any double, so the last
                // try reads back exactly. A NaN equals nothing and simply keeps the last text.
                for (int digits = 6; digits <= 9; ++digits) {
                    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
                    if (std::strtof(text, nullptr) == f) break;
                }
            } else if (v.size() == 8) {
                double d;
                std::memcpy(&d, v.data(), 8);
                for (int digits = 15; digits <= 17; ++digits) {
                    std::snprintf(text, sizeof text, "%.*g", digits, d);
                    if (std::strtod(text, nullptr) == d) break;
                }
            } else {
                return "";
            }
            return text;
        }
        case 0x08: {
            double d = 0;
            if (v.size() != 8) return "";
            std::memcpy(&d, v.data(), 8);
            return com::DateToCanonicalText(d);
        }
        case 0x0a:
        case 0x0c:
            return DecodeText(v, encoding);
        case 0x0f:
            return GuidText(v);
        default:
            return "";
    }
}

}  // namespace

// The list is a 4-byte count, then for each value a type byte, a 4-byte length and the bytes. Two
// values of type 0x02 holding 5 and 7 give "5; 7". A list cut short gives an empty string, not the
// values before the cut.
std::string ComplexValuesText(const char* stored, std::size_t size, const TextEncoding& encoding) {
    if (size < 4) return {};
    std::uint32_t count = 0;
    std::memcpy(&count, stored, 4);
    std::size_t at = 4;
    std::string out;
    for (std::uint32_t i = 0; i < count; ++i) {
        // at never passes size, so the subtraction cannot wrap. Comparing what remains also ends
        // the loop early when count promises more than the bytes hold.
        if (size - at < 5) return {};
        const int type = static_cast<unsigned char>(stored[at]);
        std::uint32_t length = 0;
        std::memcpy(&length, stored + at + 1, 4);
        at += 5;
        if (size - at < length) return {};
        if (i) out += "; ";
        out += ElementText(type, std::string(stored + at, length), encoding);
        at += length;
    }
    return out;
}

// hi32 counts units of 2^64: with hi32 0, lo64 12345 and scale 2 the result is 123.45. A double
// carries 53 bits, so longer values are rounded.
double DecimalToDouble(const com::DECIMAL& value) {
    double magnitude =
        std::ldexp(static_cast<double>(value.hi32), 64) + static_cast<double>(value.lo64);
    double v = magnitude / std::pow(10.0, value.scale);
    return value.negative ? -v : v;
}

}  // namespace ado::jet
