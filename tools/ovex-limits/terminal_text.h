// Texts from a database file are data, not terminal commands: a crafted file
// could otherwise hide escape sequences in a table or mask name.
#pragma once

#include <string>

namespace ovextool {

// text with every control character (below 0x20, and DEL) replaced by '?'.
std::string TerminalText(const std::string& text);

}  // namespace ovextool
