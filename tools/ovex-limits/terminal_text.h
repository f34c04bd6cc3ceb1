// Texts from a database file are data, not terminal commands: a crafted file
// could otherwise hide escape sequences in a table or mask name.
#pragma once

#include <cstddef>
#include <string>

namespace ovextool {

// text with every control character (below 0x20, and DEL) replaced by '?'.
std::string TerminalText(const std::string& text);

// The columns text takes on a terminal, for lining up tables: one per UTF-8
// code point, and one per byte that is not part of a well-formed sequence
// (a terminal shows such a byte as one replacement mark). Wide East Asian
// characters and combining marks count as one code point each.
std::size_t TerminalWidth(const std::string& text);

}  // namespace ovextool
