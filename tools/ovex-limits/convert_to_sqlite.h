// Copies a Jet (.mdb), Access 2007 or later (.accdb) or SQL Server data file,
// recognised by its first bytes, into a SQLite file that the library opens: every
// user table with its rows, columns declared by kind (INTEGER, REAL, TEXT,
// DATE, BOOLEAN, CURRENCY, DECIMAL, BLOB), dates as canonical text
// 'YYYY-MM-DD' (or 'YYYY-MM-DD HH:MM:SS' with a time of day), and for the
// limits tables the indexes that the library's queries use.
#pragma once

#include <functional>
#include <string>

namespace ovextool {

struct ConvertProgress {
    // Called with the table being copied, the rows copied so far and its row count.
    std::function<void(const std::string& table, long long done, long long total)> onRows;
};

struct ConvertSummary {
    int tables = 0;
    long long rows = 0;
};

// True when both paths name one existing file (same device and inode).
bool IsSameFile(const std::string& a, const std::string& b);

// Writes outPath whole or not at all: the copy goes to a temporary file beside
// it that is renamed at the end. An existing outPath is replaced only when
// overwrite is set, and never when it is the input itself (by identity, so a
// link or another spelling of the path counts). A SQLite input is refused.
// Throws ToolError.
ConvertSummary ConvertToSqlite(const std::string& inPath, const std::string& outPath,
                               bool overwrite, const ConvertProgress& progress);

}  // namespace ovextool
