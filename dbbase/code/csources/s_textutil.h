// Small text helpers shared by the base layer's sources. Internal: not
// installed and not part of any interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace s_text {

// The text, or the empty text for a null pointer.
inline std::string TextOrEmpty(const char* text) {
    return text ? std::string(text) : std::string();
}

// The lowest `width` decimal digits of value, zero-filled, written at out:
// short values come out zero-filled, long ones keep only their lowest digits
// (7 -> "07", 12345 -> "2345" for a width of 4). No locale takes part.
inline void WriteLastDigits(std::uint32_t value, std::size_t width, char* out) {
    for (std::size_t i = width; i-- > 0; value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

// The same as a string. REQUIRES: width <= 10.
inline std::string LastDigits(std::uint32_t value, std::size_t width) {
    char digits[10];
    WriteLastDigits(value, width, digits);
    return std::string(digits, width);
}

}  // namespace s_text
