#include "ado/jet/jet_values.h"

#include <iconv.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ado/jetsql/jet_calendar.h"

namespace ado::jet {
namespace {

void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf16ToUtf8(const std::vector<char16_t>& units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        AppendUtf8(u, out);
    }
    return out;
}

std::string DecodeUnicode(const std::string& stored) {
    const auto* p = reinterpret_cast<const unsigned char*>(stored.data());
    std::size_t n = stored.size();
    std::vector<char16_t> units;
    units.reserve(n);
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        bool compressed = true;
        std::size_t i = 2;
        while (i < n) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                units.push_back(p[i]);
                ++i;
            } else if (i + 1 < n) {
                units.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
                i += 2;
            } else {
                break;
            }
        }
    } else {
        for (std::size_t i = 0; i + 1 < n; i += 2)
            units.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
    }
    return Utf16ToUtf8(units);
}

// Windows-1252's 0x80..0x9F; the five bytes it leaves undefined stand for the
// C1 control characters of the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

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

bool DecodeWithIconv(const std::string& stored, unsigned codePage, std::string* out) {
    char name[16];
    std::snprintf(name, sizeof name, "CP%u", codePage);
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result(stored.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(stored.data());
    std::size_t inLeft = stored.size();
    char* dst = result.data();
    std::size_t outLeft = result.size();
    while (inLeft > 0) {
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
    result.resize(result.size() - outLeft);
    *out = std::move(result);
    return true;
}

}  // namespace

std::string DecodeText(const std::string& stored, const TextEncoding& encoding) {
    if (encoding.unicode) return DecodeUnicode(stored);
    if (encoding.codePage != 1252 && encoding.codePage != 0) {
        std::string out;
        if (DecodeWithIconv(stored, encoding.codePage, &out)) return out;
    }
    return DecodeCp1252(stored);
}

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

bool DateText(double value, std::string* text) {
    jetsql::CivilDateTime civil;
    if (!jetsql::DateFromJetValue(value, civil)) return false;
    *text = jetsql::CanonicalText(civil);
    return true;
}

bool DateFromText(const char* text, std::size_t length, com::DATE* value) {
    jetsql::CivilDateTime c;
    if (!jetsql::ParseCanonicalText(text, length, c)) return false;
    double days = static_cast<double>(jetsql::DaysFromEpoch(c.year, c.month, c.day));
    double time = (c.hour * 3600 + c.minute * 60 + c.second) / 86400.0;
    // Before the epoch the fraction still counts forward from midnight.
    *value = days < 0 ? days - time : days + time;
    return true;
}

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

double DecimalToDouble(const com::DECIMAL& value) {
    double magnitude =
        std::ldexp(static_cast<double>(value.hi32), 64) + static_cast<double>(value.lo64);
    double v = magnitude / std::pow(10.0, value.scale);
    return value.negative ? -v : v;
}

}  // namespace ado::jet
