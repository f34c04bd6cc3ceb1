// The stored bytes of one column value, as SQL Server writes them in a row or
// a large-value chain, turned into what the host's mirror takes (jet_wire.h):
// numbers at their width, texts as UTF-8, dates and times as the canonical
// text 'YYYY-MM-DD HH:MM:SS' with the type's fractional digits when the
// fraction is not zero, decimals as exact text. Pure functions; each checks
// the size it is given.
#pragma once

#include <cstdint>
#include <string>

#include "mdf_record.h"

namespace ado::sqlserver::reader {

// System type ids of the column types read.
enum SqlType : std::uint8_t {
    kImage = 34,
    kText = 35,
    kUniqueIdentifier = 36,
    kDate = 40,
    kTime = 41,
    kDateTime2 = 42,
    kDateTimeOffset = 43,
    kTinyInt = 48,
    kSmallInt = 52,
    kInt = 56,
    kSmallDateTime = 58,
    kReal = 59,
    kMoney = 60,
    kDateTime = 61,
    kFloat = 62,
    kNText = 99,
    kBit = 104,
    kDecimal = 106,
    kNumeric = 108,
    kSmallMoney = 122,
    kBigInt = 127,
    kVarBinary = 165,
    kVarChar = 167,
    kBinary = 173,
    kChar = 175,
    kTimestamp = 189,
    kNVarChar = 231,
    kNChar = 239,
};

struct ColumnType {
    std::uint8_t type = 0;
    int length = 0;  // bytes in the row; -1 for (max)
    int precision = 0;
    int scale = 0;
    std::uint32_t collation = 0;  // texts only
};

// A collation id as the catalog holds it: the collation's family in the low
// 12 bits (8 for Latin1_General), what it ignores in the next four (0x1000
// case, 0x2000 accents, 0x4000 kana, 0x8000 width), and for the SQL
// collations their sort order in the top byte (52 for
// SQL_Latin1_General_CP1_CI_AS, 0x3400D008).
bool CollationIgnoresCase(std::uint32_t collation);
// True when char, varchar and text of the collation are in Windows-1252: the
// Latin1_General collations and SQL_Latin1_General_CP1 (sort orders 51 to 56).
bool CollationIsWindows1252(std::uint32_t collation);

// The type's name as a message shows it, e.g. "xml", or "type 98".
std::string TypeName(std::uint8_t type);

// True for a type this reader decodes.
bool IsSupportedType(std::uint8_t type);

// True when values of the type are kept in the variable part of a row (or
// behind a pointer from it).
bool IsVariableType(std::uint8_t type);

// Bytes a value of a fixed-width type takes in the row; 0 for a variable type.
std::size_t FixedWidth(const ColumnType& column);

// The wire type the host's mirror declares the column with.
std::uint8_t WireType(const ColumnType& column);

// The wire value of a stored value (for a bit column, the byte holding the
// bit and its position); false when the bytes do not make a value of the type.
bool EncodeValue(const ColumnType& column, const std::uint8_t* data, std::size_t size,
                 unsigned bitPosition, std::string* out);

// UTF-16LE to UTF-8; unpaired surrogates become U+FFFD, an odd last byte is dropped.
std::string Utf8FromUtf16(const std::uint8_t* data, std::size_t size);

// Windows-1252 to UTF-8; the five bytes it leaves undefined stand for the C1
// controls of the same number.
std::string Utf8FromWindows1252(const std::uint8_t* data, std::size_t size);

}  // namespace ado::sqlserver::reader
