/*
 * Copies the user tables of a Jet database into a new SQLite file, using the SQLite C interface
 * directly. ConvertJetToSqlite checks the paths, opens the source and has CopyTable write each
 * table through a SqliteOut, all in one transaction on a temporary file. SqliteOut owns the
 * connection and its prepared statements and has to be destroyed before the file is renamed into
 * place. Source and write errors are both reported as ToolError, and on failure the temporary file
 * is removed.
 */
#include "jet_convert.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "ado/sql_name.h"
#include "jet_source.h"
#include "tool_error.h"

namespace ovextool {

namespace {

// SQLite stores this name as given and derives the column's affinity from it: INTEGER, REAL, BLOB
// and TEXT get their own, the other four NUMERIC. No collation is added, so texts compare byte by
// byte, SQLite's default.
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
        default:
            return "TEXT";
    }
}

// The indexes the library's queries use (as in the sample database's schema),
// for the tables that have all their columns. The mask selection index holds
// every column the mask query filters on, so masks are tested from the index.
struct LimitsIndex {
    const char* table;
    const char* name;
    // The order matters: a query that fixes the first two columns by equality can also search a
    // range on the third, while later columns are tested entry by entry.
    std::vector<const char*> columns;
};
const LimitsIndex kLimitsIndexes[] = {
    {"RF_OVEX_MASK",
     "RF_OVEX_MASK_SELECTION",
     {"LINK_DIRECTION", "RR_SERVICE", "FREQ_MIN", "FREQ_MAX", "VALID_FROM", "VALID_TO",
      "MASK_ARGMT", "MASK_ID"}},
    {"OVEX_TIME", "OVEX_TIME_STEPS", {"MASK_ID", "MASK_STEP"}},
    {"OVEX_SPECIAL_CASES", "OVEX_SPECIAL_CASES_STEPS", {"MASK_ID", "MASK_STEP"}},
};

// CopyTable uses this for both table and column names, so a source that spells them in another
// case still gets its indexes. Only single bytes are folded.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Owns one connection and the statements prepared on it. Its methods turn an SQLite failure into a
// ToolError that names the path it was opened with.
class SqliteOut {
  public:
    explicit SqliteOut(const std::string& path) : path_(path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            // SQLite leaves a handle that holds the message even when opening fails, except when
            // memory ran out. The message is copied before the close frees it.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            // The destructor does not run for an object whose constructor throws, so the handle is
            // closed here.
            sqlite3_close(db_);
            throw ToolError("cannot create '" + path + "': " + msg);
        }
    }
    ~SqliteOut() {
        // Statements go first, because sqlite3_close fails and leaves the connection open while
        // any of them remain.
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    // A copy would finalize the same statements and close the same handle a second time.
    SqliteOut(const SqliteOut&) = delete;
    SqliteOut& operator=(const SqliteOut&) = delete;

    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The message is allocated by SQLite and has to be released with sqlite3_free, so it
            // is copied before the throw.
            std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw ToolError("cannot write '" + path_ + "': " + msg);
        }
    }
    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw ToolError("cannot write '" + path_ + "': " + sqlite3_errmsg(db_));
        }
        // Keeps the statement for the destructor. Callers only borrow the pointer and must not
        // finalize it.
        statements_.push_back(stmt);
        return stmt;
    }
    void Step(sqlite3_stmt* stmt) {
        // For statements that return no rows, such as INSERT. A row coming back would count as a
        // failure too.
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            throw ToolError("cannot write '" + path_ + "': " + sqlite3_errmsg(db_));
        }
        // Makes the statement ready for the next row. A reset keeps the old bindings, so they are
        // cleared separately to stop a value from carrying over.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }

  private:
    std::string path_;
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

// The results of the bind calls are not looked at. Parameters count from 1, so CopyTable passes
// the column number plus one.
void Bind(sqlite3_stmt* stmt, int index, const com::_variant_t& value) {
    switch (value.vartype()) {
        case com::VT_EMPTY:
        case com::VT_NULL:
            sqlite3_bind_null(stmt, index);
            break;
        case com::VT_I2:
            sqlite3_bind_int64(stmt, index, value.iVal());
            break;
        case com::VT_I4:
            sqlite3_bind_int64(stmt, index, value.lVal());
            break;
        case com::VT_I8:
            sqlite3_bind_int64(stmt, index, value.llVal());
            break;
        case com::VT_UI1:
            sqlite3_bind_int64(stmt, index, value.bVal());
            break;
        case com::VT_BOOL:
            // Any value other than VARIANT_FALSE is stored as 1, so the usual true value of -1
            // does not reach the file.
            sqlite3_bind_int(stmt, index, value.boolVal() != com::VARIANT_FALSE ? 1 : 0);
            break;
        case com::VT_R4:
            sqlite3_bind_double(stmt, index, value.fltVal());
            break;
        case com::VT_R8:
            sqlite3_bind_double(stmt, index, value.dblVal());
            break;
        case com::VT_CY:
            // Currency is held as a whole number scaled by 10000, so 19900 becomes 1.99. The
            // result is a double, not an exact decimal.
            sqlite3_bind_double(stmt, index, static_cast<double>(value.cyVal().int64) / 10000.0);
            break;
        case com::VT_DATE: {
            std::string text = com::DateToCanonicalText(value.date());
            // The string ends with this block, before Step runs, so SQLite is told to make its own
            // copy.
            sqlite3_bind_text(stmt, index, text.c_str(), -1, SQLITE_TRANSIENT);
            break;
        }
        case com::VT_ARRAY | com::VT_UI1: {
            const auto& bytes = value.bytes();
            // The bytes belong to the value, which in CopyTable is a temporary that is gone before
            // Step, so they are copied as well.
            sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            std::string text = value.ToString();
            // Also takes decimals and integer types such as VT_UI2 that have no case above.
            // Numeric affinity makes a number of the text again where that is lossless.
            sqlite3_bind_text(stmt, index, text.c_str(), -1, SQLITE_TRANSIENT);
            break;
        }
    }
}

// Makes two passes over the recordset, one to count the rows for the progress display and one to
// copy them, and returns the number copied.
long long CopyTable(JetSource& jet, SqliteOut& out, const std::string& table,
                    const ConvertProgress& progress) {
    ado::_RecordsetPtr rs = jet.ReadTable(table);
    try {
        ado::FieldsPtr fields = rs->GetFields();
        const std::int32_t columnCount = fields->GetCount();
        std::vector<std::string> names;
        std::string create = "CREATE TABLE " + ado::QuoteSqlName(table) + " (";
        std::string insert = "INSERT INTO " + ado::QuoteSqlName(table) + " VALUES (";
        for (std::int32_t c = 0; c < columnCount; ++c) {
            ado::FieldPtr field = fields->GetItem(c);
            names.push_back(field->GetName());
            // The separator is written before every column but the first, so two columns give "A"
            // INTEGER, "B" TEXT between the parentheses.
            create += (c ? ", " : "") + ado::QuoteSqlName(names.back()) + " " +
                      DeclaredType(field->GetType());
            insert += c ? ", ?" : "?";
        }
        out.Exec(create + ")");
        // Prepared once and run again for each row, which saves parsing the INSERT every time. It
        // can be prepared only after the table exists.
        sqlite3_stmt* stmt = out.Prepare(insert + ")");

        // Results are held whole, so counting first costs no second query.
        long long total = 0;
        while (!rs->GetEOF()) {
            ++total;
            rs->MoveNext();
        }
        // The counting loop leaves the recordset at its end. An empty one has no first row to
        // return to, and ADO reports that as an error.
        if (total > 0) rs->MoveFirst();

        long long done = 0;
        if (progress.onRows) progress.onRows(table, 0, total);
        while (!rs->GetEOF()) {
            for (std::int32_t c = 0; c < columnCount; ++c) {
                Bind(stmt, c + 1, fields->GetItem(c)->GetValue());
            }
            // Throws on the first row that SQLite refuses, which ends the whole conversion and not
            // just this table.
            out.Step(stmt);
            ++done;
            if (progress.onRows) progress.onRows(table, done, total);
            rs->MoveNext();
        }
        rs->Close();

        for (const LimitsIndex& index : kLimitsIndexes) {
            if (!SameName(table, index.table)) continue;
            bool hasAll = true;
            std::string columns;
            for (const char* column : index.columns) {
                bool found = false;
                for (const std::string& n : names) found = found || SameName(n, column);
                // One missing column is enough to leave the index out, because CREATE INDEX would
                // fail on it. The table itself is still kept.
                hasAll = hasAll && found;
                columns += (columns.empty() ? "" : ", ") + std::string(column);
            }
            if (hasAll) {
                out.Exec(std::string("CREATE INDEX ") + index.name + " ON " +
                         ado::QuoteSqlName(table) + " (" + columns + ")");
            }
        }
        return done;
    } catch (const com::_com_error& e) {
        // ToolErrors from SqliteOut are not caught here and keep their own text.
        throw ToolError("cannot read table " + table + ": " + e.Description());
    }
}

}  // namespace

ConvertSummary ConvertJetToSqlite(const std::string& inPath, const std::string& outPath,
                                  bool overwrite, const ConvertProgress& progress) {
    std::error_code ec;
    // A directory is refused as well, while a link to a regular file is accepted. The error_code
    // form returns false on failure instead of throwing.
    if (!std::filesystem::is_regular_file(inPath, ec)) {
        throw ToolError("cannot open '" + inPath + "': no such file");
    }
    if (!overwrite && std::filesystem::exists(outPath, ec)) {
        throw ToolError("'" + outPath + "' exists; give --force to replace it");
    }
    JetSource jet(inPath);
    // Beside the output, so that the rename does not cross file systems, and marked with the
    // process id, so that parallel runs do not share a file.
    const std::string tempPath = outPath + ".part-" + std::to_string(::getpid());
    // Clears what an interrupted run with the same process id may have left. That nothing is there
    // is the normal case and not an error.
    std::filesystem::remove(tempPath, ec);
    ConvertSummary summary;
    try {
        {
            // The inner block closes this connection before the rename below.
            SqliteOut out(tempPath);
            out.Exec("BEGIN");
            // Tables and rows are added to the summary as they finish, but the caller receives it
            // only if the whole conversion succeeds.
            for (const std::string& table : jet.UserTables()) {
                summary.rows += CopyTable(jet, out, table, progress);
                ++summary.tables;
            }
            out.Exec("COMMIT");
            out.Exec("ANALYZE");
        }
        // On POSIX systems this replaces an existing output in one step, so a reader finds either
        // the old file or the complete new one.
        std::filesystem::rename(tempPath, outPath);
    } catch (const std::filesystem::filesystem_error& e) {
        std::filesystem::remove(tempPath, ec);
        throw ToolError(std::string("cannot write '") + outPath + "': " + e.code().message());
    } catch (...) {
        // Write errors also come this way, since SqliteOut already throws them as ToolError. They
        // are passed on unchanged after the clean-up.
        std::filesystem::remove(tempPath, ec);
        throw;
    }
    return summary;
}

}  // namespace ovextool
