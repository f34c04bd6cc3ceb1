/*
 * Decodes stored text in two stages: the bytes, plain or compressed, become UTF-16 units, and the
 * units become UTF-8. Surrogates are resolved only in the second stage, so both stored forms treat
 * them alike.
 */
#include "jet_text.h"

#include <vector>

namespace ado::jet {
namespace {

std::string UnitsToUtf8(const std::vector<char16_t>& units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, and the low half is skipped. A lone
        // surrogate uses up one unit only, so the unit after it is still decoded.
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

}  // namespace

// U+20AC takes the three-byte branch and becomes E2 82 AC.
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

std::string Utf16TextToUtf8(const unsigned char* p, std::size_t n) {
    std::vector<char16_t> units;
    units.reserve(n);
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        bool compressed = true;
        std::size_t i = 2;
        while (i < n) {
            // FF FE 41 00 3A 04 00 42 reads as A, U+043A, B. In pair mode only a pair's first byte
            // is tested, so a zero high byte does not switch.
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
    return UnitsToUtf8(units);
}

}  // namespace ado::jet
