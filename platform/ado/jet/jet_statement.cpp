/*
 * Prepares one statement, turns the columns of each row into variants and gathers them in a
 * ResultSet that is handed back only once the statement has run to its end. Kinds and scales are
 * worked out from the declared types before the first step and then steer the conversion of each
 * cell. A currency, decimal or date value that cannot take its column's kind falls back to a
 * plainer one. SQLite's errors leave as StatementFailure, and the rows read so far are dropped.
 */
#include "ado/jet/jet_statement.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "ado/jet/jet_mirror.h"
#include "ado/jet/jet_values.h"

namespace ado::jet {
namespace {

com::_variant_t Value(sqlite3_stmt* st, int i, com::VARTYPE kind, int scale) {
    // The storage class is read before any other column call, because sqlite3_column_text and its
    // kin may convert the value and leave its type undefined.
    int storage = sqlite3_column_type(st, i);
    if (storage == SQLITE_NULL) return com::_variant_t::Null();
    switch (kind) {
        case com::VT_BOOL: return com::_variant_t(sqlite3_column_int64(st, i) != 0);
        case com::VT_UI1: return com::_variant_t(static_cast<std::uint8_t>(sqlite3_column_int(st, i)));
        case com::VT_I2: return com::_variant_t(static_cast<std::int16_t>(sqlite3_column_int(st, i)));
        case com::VT_R4: return com::_variant_t(static_cast<float>(sqlite3_column_double(st, i)));
        case com::VT_R8: return com::_variant_t(sqlite3_column_double(st, i));
        case com::VT_CY: {
            double v = sqlite3_column_double(st, i) * 10000.0;
            // CY counts ten-thousandths in 64 bits, so 12.34 becomes 123400. Past this bound
            // llround could overflow, and the value stays a double.
            if (std::fabs(v) < 9.2e18) return com::_variant_t(com::CY{std::llround(v)});
            return com::_variant_t(sqlite3_column_double(st, i));
        }
        case com::VT_DECIMAL: {
            double v = sqlite3_column_double(st, i);
            // The magnitude is scaled and the sign kept apart: -1.5 at scale 2 gives 150 and
            // negative. Only lo64 is filled, so the result must stay below 2^64 (about 1.84e19);
            // larger values stay doubles.
            double scaled = std::round(std::fabs(v) * std::pow(10.0, scale));
            if (scaled < 1.8e19) {
                com::DECIMAL d{};
                d.scale = static_cast<std::uint8_t>(scale);
                d.negative = v < 0;
                d.lo64 = static_cast<std::uint64_t>(scaled);
                return com::_variant_t(d);
            }
            return com::_variant_t(v);
        }
        case com::VT_DATE: {
            com::DATE date = 0;
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            if (text && DateFromText(text, static_cast<std::size_t>(sqlite3_column_bytes(st, i)), &date))
                return com::_variant_t::FromDate(date);
            break;  // not a date after all: as stored
        }
        default: break;
    }
    switch (storage) {
        case SQLITE_INTEGER: {
            sqlite3_int64 v = sqlite3_column_int64(st, i);
            if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
                return com::_variant_t(static_cast<std::int32_t>(v));
            return com::_variant_t(static_cast<std::int64_t>(v));
        }
        case SQLITE_FLOAT: return com::_variant_t(sqlite3_column_double(st, i));
        case SQLITE_BLOB: {
            const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
            return com::_variant_t::FromBytes(std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(st, i)));
        }
        default: {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            return com::_variant_t(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
        }
    }
}

}  // namespace

std::shared_ptr<detail::ResultSet> RunStatement(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, &tail) != SQLITE_OK)
        throw StatementFailure{sqlite3_errcode(db), sqlite3_errmsg(db)};
    // A failed prepare leaves no statement to release, so the guard can start here; it covers the
    // normal return and each throw below.
    struct Finalizer {
        sqlite3_stmt* st;
        ~Finalizer() { sqlite3_finalize(st); }
    } finalizer{st};
    if (!st) return std::make_shared<detail::ResultSet>();  // blank text or a comment
    // Tested before the first step, so a writing statement is refused without having run.
    if (!sqlite3_stmt_readonly(st))
        throw StatementFailure{SQLITE_READONLY, "Cannot update. Database or object is read-only."};

    auto result = std::make_shared<detail::ResultSet>();
    const int n = sqlite3_column_count(st);
    std::vector<com::VARTYPE> kinds(n);
    std::vector<int> scales(n);
    for (int i = 0; i < n; ++i) {
        const char* declared = sqlite3_column_decltype(st, i);
        kinds[i] = KindOfDeclaredType(declared);
        scales[i] = ScaleOfDeclaredType(declared);
        const char* name = sqlite3_column_name(st, i);
        result->columns.push_back({name ? name : "", kinds[i]});
    }
    for (;;) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) throw StatementFailure{sqlite3_errcode(db), sqlite3_errmsg(db)};
        // Cells lie row after row: row r, column i is at r * n + i. kinds[i] stays as it was when
        // the column's type is filled in below, so a VT_EMPTY column holding 1 and then 2.5 yields
        // an int32 and then a double.
        for (int i = 0; i < n; ++i) {
            com::_variant_t v = Value(st, i, kinds[i], scales[i]);
            // A computed column takes the kind of its first value.
            if (result->columns[i].type == com::VT_EMPTY && !v.IsNull()) result->columns[i].type = v.vartype();
            result->cells.push_back(std::move(v));
        }
        ++result->rowCount;
    }
    return result;
}

}  // namespace ado::jet
