// ASCII text helpers of the platform layer. Names, keys and keywords here are
// matched letter for letter in ASCII, whatever locale the host process has set:
// only A-Z and a-z fold into each other, every other byte compares as itself.
// Not installed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace com::ascii {

constexpr char ToLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when a and b have the same length and the same letters, ignoring ASCII case.
constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToLower(a[i]) != ToLower(b[i])) return false;
    }
    return true;
}

// Space, tab, carriage return or line feed.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// text without the blanks at either end.
inline std::string Trim(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace com::ascii
