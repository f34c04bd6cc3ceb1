// Literals lifted into bound parameters: any text run as a Jet query through
// the SQLite provider (SqliteDatabase::Execute, which lifts its literals
// before the translation and binds them) gives exactly what the text's own
// translation, run as written, gives: the same failure (code and
// description) or the same columns (names, declared kinds, the kinds the
// values tell) and the same rows, every value compared by its bits. The
// text run a second time (its statement and translation kept) and a text of
// the same shape with other digits (a new text of a known shape) are
// checked the same way, on handles that keep their caches from input to
// input; and both inside one request on a SQLite file, read on demand, so
// that the second binds its values while the first still reads.
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ado/jetsql/jet_sql.h"
#include "ado/sqlite/sqlite_database.h"
#include "com/com_error.h"
#include "jet_sql_tables.h"

namespace {

using ado::sqlite::SqliteDatabase;

// Whether a statement ran long enough to be stopped: such a run is no answer
// to compare, for a bound value and a literal cost SQLite different steps.
struct Progress {
    int calls = 0;
    bool stopped = false;
};

int StopLongRuns(void* state) {
    Progress& progress = *static_cast<Progress*>(state);
    if (++progress.calls <= ovex_fuzz::kProgressCalls) return 0;
    progress.stopped = true;
    return 1;
}

struct Handle {
    std::unique_ptr<SqliteDatabase> db;
    Progress progress;
};

Handle& MakeHandle(Handle& handle) {
    handle.db = SqliteDatabase::OpenMemory("SQLite");
    sqlite3* raw = handle.db->handle();
    if (sqlite3_exec(raw, ovex_fuzz::kJetSqlTables, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::abort();
    }
    sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, ovex_fuzz::kLongestValue);
    handle.db->SetWritesAllowed(false);
    sqlite3_progress_handler(raw, ovex_fuzz::kProgressEvery, StopLongRuns, &handle.progress);
    return handle;
}

// A SQLite file holding the same tables, made once for the process.
const std::string& TablesFile() {
    static const std::string path = [] {
        char name[] = "/tmp/ovex_fuzz_jet_lifting_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        sqlite3* db = nullptr;
        if (sqlite3_open(name, &db) != SQLITE_OK ||
            sqlite3_exec(db, ovex_fuzz::kJetSqlTables, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::abort();
        }
        sqlite3_close(db);
        static const std::string kept = name;
        std::atexit([] { std::remove(kept.c_str()); });
        return std::string(name);
    }();
    return path;
}

Handle& MakeFileHandle(Handle& handle) {
    handle.db = SqliteDatabase::OpenFile(TablesFile(), true, "SQLite");
    sqlite3* raw = handle.db->handle();
    sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, ovex_fuzz::kLongestValue);
    sqlite3_progress_handler(raw, ovex_fuzz::kProgressEvery, StopLongRuns, &handle.progress);
    return handle;
}

// The same two handles on the file, whose queries inside a request are read on demand.
Handle& LiftingOnFile() {
    static Handle handle;
    static Handle& made = MakeFileHandle(handle);
    return made;
}
Handle& AsWrittenOnFile() {
    static Handle handle;
    static Handle& made = MakeFileHandle(handle);
    return made;
}

// The handle whose texts are lifted, and the one that runs them as written:
// each keeps its own statements, so that neither's cache serves the other.
Handle& Lifting() {
    static Handle handle;
    static Handle& made = MakeHandle(handle);
    return made;
}
Handle& AsWritten() {
    static Handle handle;
    static Handle& made = MakeHandle(handle);
    return made;
}

template <typename T>
void AppendBits(std::string* out, const T& value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out->append(bytes, sizeof value);
}

void AppendBytes(std::string* out, const char* data, std::size_t size) {
    AppendBits(out, size);
    out->append(data, size);
}

void AppendValue(std::string* out, const ado::detail::ResultSet& result, std::size_t cell) {
    using ado::detail::Cell;
    const Cell& value = result.cells[cell];
    out->push_back(static_cast<char>(value.kind));
    switch (value.kind) {
        case Cell::kNull:
            break;
        case Cell::kInt32:
        case Cell::kInt64:
        case Cell::kInt16:
        case Cell::kByte:
        case Cell::kBool:
        case Cell::kCurrency:
            AppendBits(out, value.integer);
            break;
        case Cell::kDouble:
        case Cell::kDate:
            AppendBits(out, value.real);
            break;
        case Cell::kSingle:
            AppendBits(out, value.single);
            break;
        case Cell::kText:
            AppendBytes(out, value.text, value.length);
            break;
        case Cell::kVariant: {
            const com::_variant_t variant = result.ValueOf(cell);
            AppendBits(out, variant.vartype());
            if (variant.vartype() == (com::VT_ARRAY | com::VT_UI1)) {
                const auto& bytes = variant.bytes();
                AppendBytes(out, reinterpret_cast<const char*>(bytes.data()), bytes.size());
            } else if (variant.vartype() == com::VT_DECIMAL) {
                const com::DECIMAL decimal = variant.decVal();
                AppendBits(out, decimal);
            } else if (variant.vartype() != com::VT_NULL && variant.vartype() != com::VT_EMPTY) {
                const std::string text = variant.ToString();
                AppendBytes(out, text.data(), text.size());
            }
            break;
        }
    }
}

std::string Failure(const com::_com_error& e);

// Everything a reader of the result can tell, as bytes. A result read on
// demand takes its rows first, up to the failure that stops them, if any.
std::string Answer(ado::detail::ResultSet& result) {
    std::string out = "R";
    try {
        for (std::size_t row = 0; result.HasRow(row); ++row) {
        }
    } catch (const com::_com_error& e) {
        out += Failure(e);
    }
    const std::size_t width = result.columns.size();
    AppendBits(&out, width);
    for (std::size_t c = 0; c < width; ++c) {
        AppendBytes(&out, result.columns[c].name.data(), result.columns[c].name.size());
        AppendBits(&out, result.columns[c].type);
        // A column without a declared type is told by the rows, up to a
        // failure that stopped them, which it throws again.
        try {
            AppendBits(&out, result.ColumnType(c));
        } catch (const com::_com_error& e) {
            out += Failure(e);
        }
    }
    AppendBits(&out, result.rowCount);
    AppendBits(&out, result.firstRow);
    AppendBits(&out, result.cells.size());
    for (std::size_t i = 0; i < result.cells.size(); ++i) AppendValue(&out, result, i);
    out.push_back(result.failure ? 'F' : '-');
    return out;
}

std::string Failure(const com::_com_error& e) {
    std::string out = "E";
    AppendBits(&out, e.Error());
    const std::string description = e.Description();
    AppendBytes(&out, description.data(), description.size());
    return out;
}

// A run's answer; empty when it was stopped.
template <typename Run>
std::string Answer(Handle& handle, Run run) {
    handle.progress = Progress();
    std::string answer;
    try {
        std::shared_ptr<ado::detail::ResultSet> result = run(*handle.db);
        answer = Answer(*result);
    } catch (const com::_com_error& e) {
        answer = Failure(e);
    }
    return handle.progress.stopped ? std::string() : answer;
}

std::string Lifted(const std::string& jet) {
    return Answer(Lifting(), [&](SqliteDatabase& db) { return db.Execute(jet); });
}

// The translation run as it stands: a NUL after it ends SQLite's reading of
// the text where the translation ends, and keeps the provider from lifting
// any of its literals, so the statement is the text's own.
std::string Written(const std::string& jet) {
    return Answer(AsWritten(), [&](SqliteDatabase& db) {
        std::string sql = ado::jetsql::TranslateToSqlite(jet);
        sql.push_back('\0');
        return db.Run(sql);
    });
}

void Check(const std::string& jet) {
    const std::string lifted = Lifted(jet);
    if (lifted.empty()) return;
    const std::string written = Written(jet);
    if (written.empty() || lifted == written) return;
    // A text whose own answer changes from run to run (random(), the clock)
    // proves nothing.
    if (Written(jet) != written) return;
    std::fprintf(stderr, "lifted and written answers differ for: %s\n", jet.c_str());
    std::abort();
}

// The translations of two texts run as written one after the other inside
// one request on the file, read on demand, each read whole before the next
// runs; empty when a run was stopped.
std::string WrittenOnDemand(const std::string& jet, const std::string& other) {
    Handle& handle = AsWrittenOnFile();
    handle.db->BeginRequest();
    std::string answers;
    for (const std::string* text : {&jet, &other}) {
        const std::string answer = Answer(handle, [&](SqliteDatabase& db) {
            std::string sql = ado::jetsql::TranslateToSqlite(*text);
            sql.push_back('\0');
            return db.Run(sql, nullptr, SqliteDatabase::Rows::kOnDemand);
        });
        if (answer.empty()) {
            answers.clear();
            break;
        }
        AppendBytes(&answers, answer.data(), answer.size());
    }
    handle.db->EndRequest();
    return answers;
}

// Two texts run inside one request on the file, read on demand: the
// second, of the same shape where both lift, binds its values while the
// first still reads from the statement, which must first take the rest of
// its rows with its own values. The texts as written run in the same
// order in one request, so that a text that ends the request's transaction
// does so on both sides.
void CheckOnDemand(const std::string& jet, const std::string& other) {
    Handle& handle = LiftingOnFile();
    handle.progress = Progress();
    std::string first;
    std::string second;
    handle.db->BeginRequest();
    std::shared_ptr<ado::detail::ResultSet> firstResult;
    try {
        firstResult = handle.db->Execute(jet, nullptr, SqliteDatabase::Rows::kOnDemand);
    } catch (const com::_com_error& e) {
        first = Failure(e);
    }
    try {
        std::shared_ptr<ado::detail::ResultSet> secondResult =
            handle.db->Execute(other, nullptr, SqliteDatabase::Rows::kOnDemand);
        if (firstResult) first = Answer(*firstResult);
        second = Answer(*secondResult);
    } catch (const com::_com_error& e) {
        if (firstResult) first = Answer(*firstResult);
        second = Failure(e);
    }
    firstResult.reset();
    handle.db->EndRequest();
    if (handle.progress.stopped) return;
    std::string lifted;
    AppendBytes(&lifted, first.data(), first.size());
    AppendBytes(&lifted, second.data(), second.size());
    const std::string written = WrittenOnDemand(jet, other);
    if (written.empty() || lifted == written) return;
    if (WrittenOnDemand(jet, other) != written) return;
    std::fprintf(stderr, "on demand, lifted and written answers differ for: %s\nthen: %s\n",
                 jet.c_str(), other.c_str());
    std::abort();
}

// The text with every number's digits changed: the same shape where the
// numbers are lifted, other values bound to it.
std::string OtherDigits(const std::string& jet) {
    std::string other = jet;
    bool inNumber = false;
    for (std::size_t i = 0; i < other.size(); ++i) {
        const char c = other[i];
        const bool digit = c >= '0' && c <= '9';
        const bool startsNumber =
            digit && (i == 0 || !(std::isalnum(static_cast<unsigned char>(other[i - 1])) ||
                                  other[i - 1] == '_' || other[i - 1] == '$'));
        if (digit && (inNumber || startsNumber)) {
            other[i] = static_cast<char>('0' + (c - '0' + 7) % 10);
            inNumber = true;
        } else {
            inNumber = digit && inNumber;
        }
    }
    return other;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string jet(reinterpret_cast<const char*>(data), size);
    Check(jet);
    Check(jet);
    const std::string other = OtherDigits(jet);
    if (other != jet) Check(other);
    CheckOnDemand(jet, other);
    return 0;
}
