// Which provider opens a database file: decided here once, from the file's
// extension (how the library picks, the extension being the caller's word for
// what the file is) or from its first bytes (how a tool that is handed any file
// finds out what it holds), with the connection text that opens each kind.
#pragma once

#include <cstddef>
#include <string>

namespace ado {

enum class DatabaseFileKind {
    kUnknown,
    kJet,        // Jet 3 or Jet 4 (".mdb")
    kAce,        // Access 2007 and later (".accdb"), read by the Jet provider
    kSqlite,     // SQLite 3 (".sqlite", ".sqlite3")
    kSqlServer,  // SQL Server data file (".mdf")
};

// ".mdb", ".accdb", ".mdf", ".sqlite", ".sqlite3" (with the dot, ASCII case
// ignored); kUnknown for any other text.
DatabaseFileKind FileKindOfExtension(const std::string& extension);

// How many leading bytes FileKindOfHeader looks at.
constexpr std::size_t kFileHeaderSize = 40;

// What the first bytes of a file (size of them, at most kFileHeaderSize
// looked at) say it is. A Jet header with a version byte unknown to any Access
// is still kJet or kAce: the provider says what it cannot read.
DatabaseFileKind FileKindOfHeader(const unsigned char* head, std::size_t size);

// Reads the first bytes of the file at path and names its kind. Only a regular
// file is read (a FIFO or a device would block or never end). Throws
// com::_com_error(E_FAIL) with a text naming the path when the file is
// missing, not a regular file or cannot be read.
DatabaseFileKind FileKindOfContent(const std::string& path);

// What every provider's open says of a path before it opens anything, so
// that one path gets one text whatever its extension: throws
// com::_com_error(E_FAIL, source) with "Could not find file '<path>'." when
// nothing is found there, and "Could not open file '<path>': not a regular
// file." for a directory, FIFO, device or socket. Only stat is asked, so a
// FIFO never holds the caller.
void RequireRegularFile(const std::string& path, const std::string& source);

// "a Jet (.mdb) database", ... for messages; "a file of no known database kind".
const char* FileKindName(DatabaseFileKind kind);

// The connection text that opens the file at path with the provider for its
// kind; the path is quoted only when it would otherwise end or add a key.
// Empty for kUnknown.
std::string ConnectionTextFor(DatabaseFileKind kind, const std::string& path);

}  // namespace ado
