// Small text helpers shared by the base layer's sources. Internal: not
// installed and not part of any interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>

namespace s_text {

// The text, or the empty text for a null pointer.
inline std::string TextOrEmpty(const char* text) {
    return text ? std::string(text) : std::string();
}

// Writes the zero prefix and then the value into a stream and keeps the last
// `width` characters: short values come out zero-filled, long ones keep only
// their lowest digits. The classic locale keeps digit grouping out.
inline std::string LastDigits(std::uint32_t value, const char* zeros, std::size_t width) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << zeros << value;
    const std::string text = out.str();
    return text.substr(text.size() - width);
}

}  // namespace s_text
