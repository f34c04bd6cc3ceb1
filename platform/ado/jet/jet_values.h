// Decoding of the stored bytes of Jet values, as the reader process sends
// them, into what the SQLite mirror holds. Pure functions; each one accepts
// any bytes (a damaged file included) and never reads past what it is given.
#pragma once

#include <cstdint>
#include <string>

#include "com/variant.h"

namespace ado::jet {

// How a file stores its texts.
struct TextEncoding {
    bool unicode = false;      // Jet 4: UTF-16LE, optionally in the compressed form
    unsigned codePage = 1252;  // Jet 3: the file's single-byte code page
};

// Stored text as UTF-8. Jet 4 texts that begin with FF FE are in the compressed
// form: single bytes each standing for U+0000..U+00FF, a 0x00 byte switching
// between single bytes and UTF-16 pairs. Unpaired surrogates become U+FFFD; a
// dangling odd byte is dropped. Jet 3 texts go through the code page (1252 and
// its undefined bytes as the C1 controls they stand for; others through iconv,
// falling back to 1252 when the system does not know the code page).
std::string DecodeText(const std::string& stored, const TextEncoding& encoding);

// A replication ID (16 bytes) as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", the
// first three groups stored little-endian. Empty for a value of another size.
std::string GuidText(const std::string& stored);

// A Date/Time Extended value (42 ASCII bytes: 19 digits of days since
// 0001-01-01, ':', 12 digits of seconds since midnight and 7 of 100 ns, ":7")
// as 'YYYY-MM-DD HH:MM:SS.fffffff', every digit kept; false when the bytes are
// not of that form or the date lies outside the years 1..9999.
bool ExtendedDateText(const char* stored, std::size_t size, std::string* text);

// A stored numeric (17 bytes: sign byte, then four 32-bit little-endian words,
// most significant first) with the column's scale, as an exact decimal; false
// when the magnitude exceeds 96 bits or the size is wrong.
bool NumericValue(const std::string& stored, int scale, com::DECIMAL* value);

// The values of a complex column (u32 count, per value u8 Jet type and bytes)
// as one text: each value's text, joined by "; ". Empty when the list does
// not parse.
std::string ComplexValuesText(const char* stored, std::size_t size, const TextEncoding& encoding);

// A decimal as a double (for storage and comparisons in the mirror).
double DecimalToDouble(const com::DECIMAL& value);

}  // namespace ado::jet
