// Copies a Jet (.mdb) file into a SQLite file that the library opens: every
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

// Writes outPath whole or not at all: the copy goes to a temporary file beside
// it that is renamed at the end. An existing outPath is replaced only when
// overwrite is set. Throws ToolError.
ConvertSummary ConvertJetToSqlite(const std::string& inPath, const std::string& outPath,
                                  bool overwrite, const ConvertProgress& progress);

}  // namespace ovextool
