// Jet 4 and ACE texts (UTF-16LE, optionally in the compressed form) as UTF-8.
// Free of every other part of the platform, so that the reader program and the
// mirror decode names and values the same way.
#pragma once

#include <cstddef>
#include <string>

namespace ado::jet {

// Texts that begin with FF FE are in the compressed form: single bytes each
// standing for U+0000..U+00FF, a 0x00 byte switching between single bytes and
// UTF-16 pairs. Surrogate pairs become the character they encode, unpaired
// surrogates U+FFFD; a dangling odd byte is dropped.
std::string Utf16TextToUtf8(const unsigned char* stored, std::size_t size);

// Appends code point c to out in UTF-8.
void AppendUtf8(char32_t c, std::string& out);

}  // namespace ado::jet
