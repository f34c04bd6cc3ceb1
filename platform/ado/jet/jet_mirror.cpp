#include "ado/jet/jet_mirror.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>

#include "ado/jet/jet_wire.h"
#include "ado/sql_name.h"

namespace ado::jet {
namespace {

struct Column {
    std::string name;
    int type = 0;
    int precision = 0;
    int scale = 0;
};

// Lower case for ASCII and the Latin-1 letters (two-byte UTF-8 C3 80..C3 9E),
// enough for the table names Jet files use.
std::string FoldCase(const std::string& s) {
    std::string out = s;
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            unsigned char d = static_cast<unsigned char>(out[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
            ++i;
        }
    }
    return out;
}

void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

std::uint64_t Le(const std::string& v, std::size_t width) {
    std::uint64_t x = 0;
    for (std::size_t i = 0; i < width && i < v.size(); ++i)
        x |= static_cast<std::uint64_t>(static_cast<unsigned char>(v[i])) << (8 * i);
    return x;
}

// Binds one stored value to parameter i; a value the type cannot decode is NULL.
void Bind(sqlite3_stmt* st, int i, const Column& col, const std::string& v,
          const TextEncoding& encoding) {
    switch (col.type) {
        case wire::kBool:
        case wire::kByte:
            if (v.size() == 1) sqlite3_bind_int(st, i, static_cast<unsigned char>(v[0]));
            return;
        case wire::kInt16:
            if (v.size() == 2) sqlite3_bind_int(st, i, static_cast<std::int16_t>(Le(v, 2)));
            return;
        case wire::kInt32:
        case wire::kComplex:
            if (v.size() == 4) sqlite3_bind_int(st, i, static_cast<std::int32_t>(Le(v, 4)));
            return;
        case wire::kMoney:
            if (v.size() == 8)
                sqlite3_bind_double(
                    st, i, static_cast<double>(static_cast<std::int64_t>(Le(v, 8))) / 10000.0);
            return;
        case wire::kSingle:
            if (v.size() == 4) {
                float f;
                std::memcpy(&f, v.data(), 4);
                sqlite3_bind_double(st, i, f);
            }
            return;
        case wire::kDouble:
            if (v.size() == 8) {
                double d;
                std::memcpy(&d, v.data(), 8);
                sqlite3_bind_double(st, i, d);
            }
            return;
        case wire::kDateTime:
            if (v.size() == 8) {
                double d;
                std::memcpy(&d, v.data(), 8);
                std::string text;
                if (DateText(d, &text))
                    sqlite3_bind_text(st, i, text.data(), static_cast<int>(text.size()),
                                      SQLITE_TRANSIENT);
            }
            return;
        case wire::kText:
        case wire::kMemo: {
            std::string text = DecodeText(v, encoding);
            sqlite3_bind_text(st, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            return;
        }
        case wire::kBinary:
        case wire::kOle:
            sqlite3_bind_blob(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            return;
        case wire::kGuid: {
            std::string text = GuidText(v);
            if (!text.empty())
                sqlite3_bind_text(st, i, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
            return;
        }
        case wire::kNumeric: {
            com::DECIMAL d{};
            if (NumericValue(v, col.scale, &d)) sqlite3_bind_double(st, i, DecimalToDouble(d));
            return;
        }
        default:
            return;
    }
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

}  // namespace

const CatalogTable* FileCatalog::Find(const std::string& name) const {
    std::string folded = FoldCase(name);
    for (const auto& t : tables)
        if (FoldCase(t.name) == folded) return &t;
    return nullptr;
}

FileCatalog ParseCatalog(const std::string& payload) {
    wire::Reader r(payload.data(), payload.size());
    FileCatalog catalog;
    catalog.encoding.unicode = r.U8() == 1;
    catalog.encoding.codePage = r.U16();
    std::uint32_t count = r.U32();
    for (std::uint32_t i = 0; i < count && !r.failed(); ++i) {
        CatalogTable t;
        t.name = DecodeText(r.Bytes(), catalog.encoding);
        t.page = r.U32();
        if (!t.name.empty()) catalog.tables.push_back(std::move(t));
    }
    if (r.failed() || !r.atEnd()) throw MalformedAnswer("malformed table list");
    return catalog;
}

std::string DeclaredType(int jetType, int precision, int scale) {
    switch (jetType) {
        case wire::kBool:
            return "BOOLEAN";
        case wire::kByte:
            return "BYTE";
        case wire::kInt16:
            return "SMALLINT";
        case wire::kInt32:
        case wire::kComplex:
            return "INTEGER";
        case wire::kMoney:
            return "CURRENCY";
        case wire::kSingle:
            return "SINGLE";
        case wire::kDouble:
            return "DOUBLE";
        case wire::kDateTime:
            return "DATETIME";
        case wire::kText:
            return "TEXT";
        case wire::kMemo:
            return "MEMO TEXT";  // "TEXT" gives SQLite's text affinity
        case wire::kGuid:
            return "GUID TEXT";
        case wire::kBinary:
        case wire::kOle:
            return "BLOB";
        case wire::kNumeric:
            return "DECIMAL(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
        default:
            return "";
    }
}

void ImportTable(sqlite3* db, const std::string& name, const std::string& payload,
                 const TextEncoding& encoding) {
    wire::Reader r(payload.data(), payload.size());
    std::vector<Column> columns(r.U16());
    for (auto& c : columns) {
        c.name = r.Bytes();
        c.type = r.U8();
        c.precision = r.U8();
        c.scale = r.U8();
        r.U16();  // size: SQLite does not bound texts
    }
    if (r.failed() || columns.empty()) throw MalformedAnswer("malformed table columns");

    struct Index {
        std::string name;
        bool unique = false;
        std::vector<std::pair<int, bool>> keys;  // column, descending
    };
    std::vector<Index> indexes(r.U16());
    for (auto& ix : indexes) {
        ix.name = r.Bytes();
        r.U8();  // kind: primary keys and the rest alike become plain indexes
        ix.unique = (r.U8() & 0x01) != 0;
        unsigned keys = r.U8();
        for (unsigned k = 0; k < keys; ++k) {
            int col = r.U16();
            bool desc = r.U8() != 0;
            if (col >= static_cast<int>(columns.size())) throw MalformedAnswer("malformed index");
            ix.keys.emplace_back(col, desc);
        }
    }
    if (r.failed()) throw MalformedAnswer("malformed table indexes");

    std::string create = "CREATE TABLE " + QuoteSqlName(name) + " (";
    std::string insert = "INSERT INTO " + QuoteSqlName(name) + " VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) {
            create += ", ";
            insert += ",";
        }
        create += QuoteSqlName(columns[i].name) + " " +
                  DeclaredType(columns[i].type, columns[i].precision, columns[i].scale);
        insert += "?";
    }
    create += ")";
    insert += ")";

    Exec(db, "SAVEPOINT jet_import");
    try {
        Exec(db, create);
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, insert.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        Statement st(raw);
        std::uint32_t rows = r.U32();
        for (std::uint32_t row = 0; row < rows; ++row) {
            sqlite3_reset(st.get());
            sqlite3_clear_bindings(st.get());
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (r.U8() == 0) continue;
                std::string v = r.Bytes();
                if (r.failed()) break;
                Bind(st.get(), static_cast<int>(c) + 1, columns[c], v, encoding);
            }
            if (r.failed()) throw MalformedAnswer("malformed table rows");
            if (sqlite3_step(st.get()) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        }
        if (!r.atEnd()) throw MalformedAnswer("malformed table rows");
        st.reset();

        // One index per index of the file, named after table and index since
        // SQLite index names are global. A unique index that the rows break
        // (a damaged file) still helps as a plain one; an index SQLite refuses
        // altogether only costs speed, so the table goes without it.
        for (const auto& ix : indexes) {
            std::string cols;
            for (const auto& [col, desc] : ix.keys) {
                if (!cols.empty()) cols += ", ";
                cols += QuoteSqlName(columns[col].name) + (desc ? " DESC" : "");
            }
            std::string body = "INDEX " + QuoteSqlName(name + "." + ix.name) + " ON " +
                               QuoteSqlName(name) + " (" + cols + ")";
            std::string sql = std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + body;
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK && ix.unique)
                sqlite3_exec(db, ("CREATE " + body).c_str(), nullptr, nullptr, nullptr);
        }
        Exec(db, "RELEASE jet_import");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK TO jet_import; RELEASE jet_import", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace ado::jet
