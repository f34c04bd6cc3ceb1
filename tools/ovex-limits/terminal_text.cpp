#include "terminal_text.h"

namespace ovextool {

std::string TerminalText(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return shown;
}

namespace {

// The length of the well-formed UTF-8 sequence starting at text[at], or 0
// when the bytes there are not one (a stray continuation byte, a sequence cut
// short, an overlong form, a surrogate or a value above U+10FFFF).
std::size_t SequenceLength(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // overlong
        if (lead == 0xed) high = 0x9f;  // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;   // overlong
        if (lead == 0xf4) high = 0x8f;  // above U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::size_t TerminalWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size(); ++width) {
        const std::size_t length = SequenceLength(text, at);
        at += length ? length : 1;
    }
    return width;
}

}  // namespace ovextool
