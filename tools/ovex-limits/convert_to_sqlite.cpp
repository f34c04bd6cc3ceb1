/*
 * Copies the user tables of a source database into a new SQLite file. ConvertToSqlite makes its
 * checks, then calls CopyTable for each table inside one transaction on a temporary file, which
 * takes the output's name only after the writer has gone out of scope. DeclaredType and Bind are
 * two halves of one mapping, the column's type and the value stored in it, so a change to one
 * should be checked against the other. Read failures become ToolError in CopyTable, and write
 * failures become ToolError in ConvertToSqlite, which also removes the temporary file.
 */
#include "convert_to_sqlite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "ado/sql_name.h"
#include "ado/text_collation.h"
#include "database_source.h"
#include "removed_on_interrupt.h"
#include "sqlite_writer.h"
#include "tool_error.h"

namespace ovextool {

namespace {

// The declared name also sets SQLite's column affinity. CURRENCY, DECIMAL, DATE and BOOLEAN match
// none of its special words and so get NUMERIC, under which a date such as 2005-12-31 stays text
// because it does not read as a number.
const char* DeclaredType(com::VARTYPE type) {
    switch (type) {
        case com::VT_I1:
        case com::VT_I2:
        case com::VT_I4:
        case com::VT_I8:
        case com::VT_UI1:
        case com::VT_UI2:
        case com::VT_UI4:
        case com::VT_UI8:
            return "INTEGER";
        case com::VT_R4:
        case com::VT_R8:
            return "REAL";
        case com::VT_CY:
            return "CURRENCY";
        case com::VT_DECIMAL:
            return "DECIMAL";
        case com::VT_DATE:
            return "DATE";
        case com::VT_BOOL:
            return "BOOLEAN";
        case com::VT_ARRAY | com::VT_UI1:
            return "BLOB";
        // Strings and any type not listed end up here. CopyTable compares the result with "TEXT"
        // to decide on the collation.
        default:
            return "TEXT";
    }
}

// The indexes the library's queries use (as in the sample database's schema),
// for the tables that have all their columns. The mask selection index holds
// every column the mask query filters on, so masks are tested from the index,
// and is led by VALID_TO, which bounds the walk better than FREQ_MIN.
struct LimitsIndex {
    const char* table;
    const char* name;
    // In key order, which decides what part of the index a query can search and what part it can
    // only filter.
    std::vector<const char*> columns;
};
const LimitsIndex kLimitsIndexes[] = {
    {"RF_OVEX_MASK",
     "RF_OVEX_MASK_SELECTION",
     {"LINK_DIRECTION", "RR_SERVICE", "VALID_TO", "FREQ_MIN", "FREQ_MAX", "VALID_FROM",
      "MASK_ARGMT", "MASK_ID"}},
    {"OVEX_TIME", "OVEX_TIME_STEPS", {"MASK_ID", "MASK_STEP"}},
    {"OVEX_SPECIAL_CASES", "OVEX_SPECIAL_CASES_STEPS", {"MASK_ID", "MASK_STEP"}},
};

// Ignores the case of ASCII letters, as SQLite does for names. Comparing the sizes first keeps the
// loop's index valid in both strings.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, and a plain char above 127 may
        // be negative, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Chooses by the type of the value, not of the column, so a null in a column of any kind is stored
// as NULL. The index is SQLite's parameter number, which starts at 1.
void Bind(sqlitewriter::Statement& stmt, int index, const com::_variant_t& value) {
    switch (value.vartype()) {
        case com::VT_EMPTY:
        case com::VT_NULL:
            stmt.Null(index);
            break;
        case com::VT_I2:
            stmt.Int(index, value.iVal());
            break;
        case com::VT_I4:
            stmt.Int(index, value.lVal());
            break;
        case com::VT_I8:
            stmt.Int(index, value.llVal());
            break;
        case com::VT_UI1:
            stmt.Int(index, value.bVal());
            break;
        case com::VT_BOOL:
            // A true VARIANT boolean is -1, so the comparison turns it into the 1 that SQLite
            // uses.
            stmt.Int(index, value.boolVal() != com::VARIANT_FALSE ? 1 : 0);
            break;
        case com::VT_R4:
            stmt.Real(index, value.fltVal());
            break;
        case com::VT_R8:
            stmt.Real(index, value.dblVal());
            break;
        case com::VT_CY:
            // A currency value is an integer count of ten-thousandths: 125000 is stored as 12.5.
            stmt.Real(index, static_cast<double>(value.cyVal().int64) / 10000.0);
            break;
        case com::VT_DATE:
            stmt.Text(index, com::DateToCanonicalText(value.date()));
            break;
        case com::VT_ARRAY | com::VT_UI1: {
            const auto& bytes = value.bytes();
            stmt.Blob(index, bytes.data(), bytes.size());
            break;
        }
        default:
            // Decimals and the integer types without a case of their own also go as text. The
            // INTEGER or NUMERIC affinity of their column turns such text back into a number where
            // nothing is lost.
            stmt.Text(index, value.ToString());
            break;
    }
}

// Creates the table, fills it, adds its index if it is a limits table, and returns the number of
// rows copied. Only provider errors are caught here; errors of the writer pass on to
// ConvertToSqlite.
long long CopyTable(DatabaseSource& source, sqlitewriter::WritableDatabase& out,
                    const std::string& table, const ConvertProgress& progress) {
    ado::_RecordsetPtr rs = source.ReadTable(table);
    try {
        ado::FieldsPtr fields = rs->GetFields();
        const std::int32_t columnCount = fields->GetCount();
        std::vector<std::string> names;
        std::string create = "CREATE TABLE " + ado::QuoteSqlName(table) + " (";
        std::string insert = "INSERT INTO " + ado::QuoteSqlName(table) + " VALUES (";
        for (std::int32_t c = 0; c < columnCount; ++c) {
            ado::FieldPtr field = fields->GetItem(c);
            names.push_back(field->GetName());
            const std::string type = DeclaredType(field->GetType());
            create += (c ? ", " : "") + ado::QuoteSqlName(names.back()) + " " + type;
            // Texts compare as in the source database, by the same rule as the
            // Jet mirror (one the plain sqlite3 shell knows too).
            if (type == "TEXT") create += std::string(" COLLATE ") + ado::kJetTextCollation;
            // One placeholder for each column, so three columns give VALUES (?, ?, ?).
            insert += c ? ", ?" : "?";
        }
        // The table has to exist before the next line, because SQLite checks an INSERT against the
        // schema when it prepares it.
        out.Exec(create + ")");
        sqlitewriter::Statement stmt(out, insert + ")");

        // Results are held whole, so counting first costs no second query.
        long long total = 0;
        while (!rs->GetEOF()) {
            ++total;
            rs->MoveNext();
        }
        // ADO raises an error when MoveFirst is called on an empty recordset. With no rows the
        // recordset is still at its end, and the copying loop does not run.
        if (total > 0) rs->MoveFirst();

        long long done = 0;
        // The call with 0 rows done reports an empty table too, which the loop would never
        // mention. The callback may be unset.
        if (progress.onRows) progress.onRows(table, 0, total);
        while (!rs->GetEOF()) {
            for (std::int32_t c = 0; c < columnCount; ++c) {
                // The fields follow the current row, so the collection fetched once serves the
                // whole loop. Columns count from 0, parameters from 1.
                Bind(stmt, c + 1, fields->GetItem(c)->GetValue());
            }
            stmt.Run();
            ++done;
            if (progress.onRows) progress.onRows(table, done, total);
            rs->MoveNext();
        }
        rs->Close();

        // Building an index after the rows are in costs less than updating it with each insert.
        for (const LimitsIndex& index : kLimitsIndexes) {
            if (!SameName(table, index.table)) continue;
            bool hasAll = true;
            std::string columns;
            for (const char* column : index.columns) {
                bool found = false;
                for (const std::string& n : names) found = found || SameName(n, column);
                hasAll = hasAll && found;
                // The names come from the constant list, not from the source's spelling. SQLite
                // matches them whatever their case.
                columns += (columns.empty() ? "" : ", ") + std::string(column);
            }
            if (hasAll) {
                out.Exec(std::string("CREATE INDEX ") + index.name + " ON " +
                         ado::QuoteSqlName(table) + " (" + columns + ")");
            }
        }
        return done;
    } catch (const com::_com_error& e) {
        throw ToolError("cannot read table " + table + ": " + Describe(e));
    }
}

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b) {
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat first {
    }, second{};
    // The fields are compared only after both calls succeed. An output that does not exist yet
    // therefore gives false and is allowed.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

ConvertSummary ConvertToSqlite(const std::string& inPath, const std::string& outPath,
                               bool overwrite, const ConvertProgress& progress) {
    DatabaseSource source(inPath);
    if (source.kind() == ado::DatabaseFileKind::kSqlite) {
        throw ToolError("'" + inPath + "' is a SQLite database already; nothing to convert");
    }
    // Checked whatever overwrite says, since the rename at the end would otherwise replace the
    // source with its own copy.
    if (IsSameFile(inPath, outPath)) {
        throw ToolError("'" + outPath + "' is the file being converted; name another output");
    }
    std::error_code ec;
    if (!overwrite && std::filesystem::exists(outPath, ec)) {
        throw ToolError("'" + outPath + "' exists; give --force to replace it");
    }
    // In the directory of the output, so the rename stays within one file system. The process id
    // keeps two runs at once apart.
    const std::string tempPath = outPath + ".part-" + std::to_string(::getpid());
    // A file left by an earlier process with the same id would already hold tables, and CREATE
    // TABLE would fail on them.
    std::filesystem::remove(tempPath, ec);
    const RemovedOnInterrupt partialCopy(tempPath);
    ConvertSummary summary;
    try {
        {
            sqlitewriter::WritableDatabase out(tempPath);
            // Without a transaction SQLite would commit each insert by itself, which is far
            // slower.
            out.Exec("BEGIN");
            for (const std::string& table : source.UserTables()) {
                summary.rows += CopyTable(source, out, table, progress);
                ++summary.tables;
            }
            out.Exec("COMMIT");
            // Collects statistics for SQLite's query planner, so it comes after the rows and
            // indexes are there.
            out.Exec("ANALYZE");
        }
        std::filesystem::rename(tempPath, outPath);
    } catch (const std::filesystem::filesystem_error& e) {
        std::filesystem::remove(tempPath, ec);
        throw ToolError(std::string("cannot write '") + outPath + "': " + e.code().message());
    } catch (const sqlitewriter::SqliteWriteError& e) {
        std::filesystem::remove(tempPath, ec);
        throw ToolError(std::string("cannot write '") + outPath + "': " + e.what());
    } catch (...) {
        // ToolErrors from reading a table arrive here and go on unchanged once the temporary file
        // is removed. The error_code form of remove does not throw a filesystem error inside the
        // handler.
        std::filesystem::remove(tempPath, ec);
        throw;
    }
    return summary;
}

}  // namespace ovextool
