/*
 * Builds the SQLite mirror of a Jet file out of the reader's binary answers. ParseCatalog turns
 * the table list into names and the text encoding that later decoding depends on. TableImport then
 * takes one table's answer in parts: the first part describes columns and indexes and opens a
 * savepoint, rows go through one prepared INSERT, and Finish adds the indexes and releases the
 * savepoint. Bind and DeclaredType switch over the same wire type codes and must stay in step,
 * since one chooses the stored value and the other the affinity SQLite applies to it.
 */
#include "ado/jet/jet_mirror.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>

#include "ado/jet/jet_wire.h"
#include "ado/sql_name.h"
#include "ado/text_collation.h"
#include "com/civil_calendar.h"

namespace ado::jet {
namespace {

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
            // The upper and lower case letters lie 0x20 apart in the second byte: C3 89 (É)
            // becomes C3 A9 (é). C3 97 is the multiplication sign, not a letter, so it is left
            // alone.
            if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
            // Steps over the second byte of the pair, which has been dealt with here.
            ++i;
        }
    }
    return out;
}

void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The text is copied into msg before err is freed. err can stay null, for instance when
        // memory runs out, and then the connection's own message is used.
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

// Reads width bytes, at most 8, lowest first, so 34 12 gives 0x1234. The step through unsigned
// char matters: a byte of 0x80 or more would otherwise be sign-extended and overwrite the higher
// bits.
std::uint64_t Le(const char* v, std::size_t width) {
    std::uint64_t x = 0;
    for (std::size_t i = 0; i < width; ++i)
        x |= static_cast<std::uint64_t>(static_cast<unsigned char>(v[i])) << (8 * i);
    return x;
}

bool IsAscii(const char* p, std::size_t n) {
    // One comparison rejects both ends of the range: 0 minus 1u wraps to a huge number, and 0x80
    // minus 1 is 0x7F, while 0x7F itself gives 0x7E and passes. Empty input counts as ASCII.
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) - 1u >= 0x7Fu) return false;  // 0x01..0x7F
    return true;
}

// The canonical text of a date value into out; its length, or 0 when the
// value lies outside the calendar.
std::size_t DateTextInto(double value, char (&out)[com::civil::kCanonicalTextCapacity]) {
    com::civil::CivilDateTime c;
    if (!com::civil::CivilFromDateValue(value, c, com::civil::TimeStep::kMillisecond)) return 0;
    return com::civil::WriteCanonicalText(c, out);
}

// Binds one stored value to parameter i; a value the type cannot decode is
// NULL. Texts and blobs are bound in place (from the payload or from the
// column's scratch buffer), so both must stay put until the row is stepped.
void Bind(sqlite3_stmt* st, int i, int type, int scale, const char* v, std::size_t n,
          const TextEncoding& encoding, std::string& scratch) {
    // A case that succeeds binds and returns; one that meets a wrong width or an undecodable value
    // breaks out to the NULL binding at the end. A bad value therefore costs one field, not the
    // import.
    switch (type) {
        case wire::kBool:
        case wire::kByte:
            if (n == 1) {
                // Read as unsigned, so a stored FF binds as 255 and not as -1.
                sqlite3_bind_int(st, i, static_cast<unsigned char>(v[0]));
                return;
            }
            break;
        case wire::kInt16:
            if (n == 2) {
                // The cast to the signed type of the same width restores the sign: FE FF is read
                // as 65534 and binds as -2. The wider integers work alike.
                sqlite3_bind_int(st, i, static_cast<std::int16_t>(Le(v, 2)));
                return;
            }
            break;
        case wire::kInt32:
            if (n == 4) {
                sqlite3_bind_int(st, i, static_cast<std::int32_t>(Le(v, 4)));
                return;
            }
            break;
        case wire::kBigInt:
            if (n == 8) {
                sqlite3_bind_int64(st, i, static_cast<std::int64_t>(Le(v, 8)));
                return;
            }
            break;
        case wire::kExtendedDateTime:
            if (ExtendedDateText(v, n, &scratch)) {
                sqlite3_bind_text(st, i, scratch.data(), static_cast<int>(scratch.size()),
                                  SQLITE_STATIC);
                return;
            }
            break;
        case wire::kComplex:
            scratch = ComplexValuesText(v, n, encoding);
            sqlite3_bind_text(st, i, scratch.data(), static_cast<int>(scratch.size()),
                              SQLITE_STATIC);
            return;
        case wire::kMoney:
            if (n == 8) {
                // The stored integer counts ten-thousandths, so 12345 binds as 1.2345.
                sqlite3_bind_double(
                    st, i, static_cast<double>(static_cast<std::int64_t>(Le(v, 8))) / 10000.0);
                return;
            }
            break;
        case wire::kSingle:
            if (n == 4) {
                float f;
                std::memcpy(&f, v, 4);
                sqlite3_bind_double(st, i, f);
                return;
            }
            break;
        case wire::kDouble:
            if (n == 8) {
                double d;
                std::memcpy(&d, v, 8);
                sqlite3_bind_double(st, i, d);
                return;
            }
            break;
        case wire::kDateTime:
            if (n == 8) {
                double d;
                std::memcpy(&d, v, 8);
                char text[com::civil::kCanonicalTextCapacity];
                if (std::size_t length = DateTextInto(d, text)) {
                    // From the column's buffer, which outlives the step: SQLite
                    // then takes the text in place instead of copying it.
                    scratch.assign(text, length);
                    sqlite3_bind_text(st, i, scratch.data(), static_cast<int>(length),
                                      SQLITE_STATIC);
                    return;
                }
            }
            break;
        case wire::kText:
        case wire::kMemo: {
            // Plain ASCII is the same bytes in UTF-8: a single-byte code page
            // as is, a compressed Jet 4 text after its FF FE mark.
            if (!encoding.unicode && IsAscii(v, n)) {
                sqlite3_bind_text(st, i, v, static_cast<int>(n), SQLITE_STATIC);
                return;
            }
            // FF FE 41 42 binds as the two characters AB straight from the payload, and the mark
            // alone binds as an empty text. A zero or high byte after the mark fails IsAscii and
            // sends the value through DecodeText.
            if (encoding.unicode && n >= 2 && static_cast<unsigned char>(v[0]) == 0xFF &&
                static_cast<unsigned char>(v[1]) == 0xFE && IsAscii(v + 2, n - 2)) {
                sqlite3_bind_text(st, i, v + 2, static_cast<int>(n - 2), SQLITE_STATIC);
                return;
            }
            scratch = DecodeText(std::string(v, n), encoding);
            sqlite3_bind_text(st, i, scratch.data(), static_cast<int>(scratch.size()),
                              SQLITE_STATIC);
            return;
        }
        case wire::kBinary:
        case wire::kOle:
            sqlite3_bind_blob(st, i, v, static_cast<int>(n), SQLITE_STATIC);
            return;
        case wire::kGuid: {
            scratch = GuidText(std::string(v, n));
            if (!scratch.empty()) {
                sqlite3_bind_text(st, i, scratch.data(), static_cast<int>(scratch.size()),
                                  SQLITE_STATIC);
                return;
            }
            break;
        }
        case wire::kUtf8Text:
        case wire::kDateText:
        case wire::kDecimalText:  // the column's numeric affinity makes it a number
            sqlite3_bind_text(st, i, v, static_cast<int>(n), SQLITE_STATIC);
            return;
        case wire::kNumeric: {
            com::DECIMAL d{};
            if (NumericValue(std::string(v, n), scale, &d)) {
                sqlite3_bind_double(st, i, DecimalToDouble(d));
                return;
            }
            break;
        }
        default:
            break;
    }
    // Reached by unknown types and by every case that broke out above.
    sqlite3_bind_null(st, i);
}

}  // namespace

const CatalogTable* FileCatalog::Find(const std::string& name) const {
    std::string folded = FoldCase(name);
    // Both sides are folded on each call and the first match wins. The result points into tables,
    // so it is valid only while that vector is left unchanged.
    for (const auto& t : tables)
        if (FoldCase(t.name) == folded) return &t;
    return nullptr;
}

FileCatalog ParseCatalog(const std::string& payload) {
    wire::Reader r(payload.data(), payload.size());
    FileCatalog catalog;
    // The encoding has to be read before the loop, because the table names that follow are decoded
    // with it.
    catalog.encoding.unicode = r.U8() >= 1;  // Jet 4 and every ACE format
    catalog.encoding.codePage = r.U16();
    std::uint32_t count = r.U32();
    // The count comes from the answer itself, so a failed read ends the loop early instead of
    // letting a wrong count run on.
    for (std::uint32_t i = 0; i < count && !r.failed(); ++i) {
        CatalogTable t;
        t.name = DecodeText(r.Bytes(), catalog.encoding);
        t.page = r.U32();
        if (!t.name.empty()) catalog.tables.push_back(std::move(t));
    }
    // Bytes left over after the last table are as much an error as too few. Names that decode to
    // nothing were skipped above without an error.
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
            return "INTEGER";
        case wire::kBigInt:
            return "BIGINT";
        case wire::kComplex:  // its values joined, ComplexValuesText
            return std::string("TEXT COLLATE ") + kJetTextCollation;
        case wire::kExtendedDateTime:
            // Text, so that its 100 ns read back: a date value holds whole seconds.
            return "TEXT";
        case wire::kMoney:
            return "CURRENCY";
        case wire::kSingle:
            return "SINGLE";
        case wire::kDouble:
            return "DOUBLE";
        case wire::kDateTime:
            return "DATETIME";
        case wire::kText:
            return std::string("TEXT COLLATE ") + kJetTextCollation;
        case wire::kMemo:
            // "TEXT" gives SQLite's text affinity
            return std::string("MEMO TEXT COLLATE ") + kJetTextCollation;
        case wire::kGuid:
            // SQLite derives affinity from words within the declared type. GUID alone would give
            // numeric affinity; the word TEXT makes the column a text one.
            return "GUID TEXT";
        case wire::kBinary:
        case wire::kOle:
            return "BLOB";
        case wire::kNumeric:
        case wire::kDecimalText:
            // Precision 10 and scale 2 give DECIMAL(10,2). SQLite does not enforce the two
            // numbers; the name gives the column numeric affinity.
            return "DECIMAL(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
        case wire::kDateText:
            return "DATETIME";
        case wire::kUtf8Text:
            // The precision byte says whether the file's collation ignores
            // case (as the common ones and Jet do); one that does not compares
            // byte for byte.
            return (precision & 1) ? std::string("TEXT COLLATE ") + kJetTextCollation : "TEXT";
        default:
            // SQLite accepts a column without a type. Bind does not know such a type either, so
            // the column holds only NULLs.
            return "";
    }
}

// Leaves the database untouched until the first Add. The connection is borrowed and must outlive
// this object, whose destructor may still roll back on it.
TableImport::TableImport(sqlite3* db, std::string name, const TextEncoding& encoding)
    : db_(db), name_(std::move(name)), encoding_(encoding) {}

TableImport::~TableImport() {
    // The statement goes first, so that it is no longer in use when the table it writes to is
    // rolled back. ROLLBACK TO undoes the work but keeps the savepoint open, hence the RELEASE
    // after it. Finalizing null does nothing.
    sqlite3_finalize(insert_);
    if (begun_ && !done_)
        sqlite3_exec(db_, "ROLLBACK TO jet_import; RELEASE jet_import", nullptr, nullptr, nullptr);
}

// Begin and AddRows share one reader, so rows may follow the column description within the first
// part. Values are bound in place from data, which must stay unchanged until the call returns.
void TableImport::Add(const char* data, std::size_t size) {
    if (done_) throw MalformedAnswer("malformed table rows");
    wire::Reader r(data, size);
    if (!begun_) Begin(r);
    AddRows(r);
}

void TableImport::Begin(wire::Reader& r) {
    columns_.resize(r.U16());
    for (auto& c : columns_) {
        c.name = r.Bytes();
        c.type = r.U8();
        c.precision = r.U8();
        c.scale = r.U8();
        r.U16();  // size: SQLite does not bound texts
    }
    // Failure is checked once after the loop, before anything read is used. A table without
    // columns is refused as well, since SQLite could not create it.
    if (r.failed() || columns_.empty()) throw MalformedAnswer("malformed table columns");

    indexes_.resize(r.U16());
    for (auto& ix : indexes_) {
        ix.name = r.Bytes();
        r.U8();  // kind: primary keys and the rest alike become plain indexes
        ix.unique = (r.U8() & 0x01) != 0;
        unsigned keys = r.U8();
        for (unsigned k = 0; k < keys; ++k) {
            int col = r.U16();
            bool desc = r.U8() != 0;
            // Column numbers count from 0, so with three columns a 3 is refused. Finish indexes
            // columns_ with these numbers and does not check them again.
            if (col >= static_cast<int>(columns_.size())) throw MalformedAnswer("malformed index");
            ix.keys.emplace_back(col, desc);
        }
    }
    if (r.failed()) throw MalformedAnswer("malformed table indexes");

    // Both statements grow in one loop, so parameter i + 1 belongs to column i. Two columns end
    // the INSERT with VALUES (?,?).
    std::string create = "CREATE TABLE " + QuoteSqlName(name_) + " (";
    std::string insert = "INSERT INTO " + QuoteSqlName(name_) + " VALUES (";
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i) {
            create += ", ";
            insert += ",";
        }
        create += QuoteSqlName(columns_[i].name) + " " +
                  DeclaredType(columns_[i].type, columns_[i].precision, columns_[i].scale);
        insert += "?";
    }
    create += ")";
    insert += ")";

    Exec(db_, "SAVEPOINT jet_import");
    // Set between the two statements on purpose: a failing CREATE TABLE is then rolled back by the
    // destructor, while a failing SAVEPOINT leaves nothing to undo.
    begun_ = true;
    Exec(db_, create);
    if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
    // Several decoded values of one row are bound at the same time, so each column needs a buffer
    // of its own. The vector is not resized afterwards, which keeps the bound pointers valid.
    scratch_.resize(columns_.size());
}

void TableImport::AddRows(wire::Reader& r) {
    // A part may hold several blocks, each a row count followed by that many rows. A row cannot
    // continue in the next part, because the reader sees just this one.
    while (!r.atEnd()) {
        const std::uint32_t rows = r.U32();
        for (std::uint32_t row = 0; row < rows && !r.failed(); ++row) {
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                const int param = static_cast<int>(c) + 1;
                const char* v = nullptr;
                std::size_t n = 0;
                if (r.U8() == 0) {
                    // Must be bound explicitly: sqlite3_reset keeps the old bindings, so a skipped
                    // null would insert the previous row's value, perhaps through a pointer into
                    // an earlier part.
                    sqlite3_bind_null(insert_, param);
                    continue;
                }
                if (!r.View(&v, &n)) break;
                Bind(insert_, param, columns_[c].type, columns_[c].scale, v, n, encoding_,
                     scratch_[c]);
            }
            // Checked before the step so that a row cut short is never inserted with some of its
            // columns unread.
            if (r.failed()) break;
            if (sqlite3_step(insert_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
            sqlite3_reset(insert_);
        }
        if (r.failed()) throw MalformedAnswer("malformed table rows");
    }
}

void TableImport::Finish() {
    // Also refuses a second Finish, and a Finish without any part, where no table exists yet.
    if (!begun_ || done_) throw MalformedAnswer("malformed table columns");
    sqlite3_finalize(insert_);
    // Cleared so that the destructor does not finalize the same statement twice.
    insert_ = nullptr;
    // One index per index of the file, named after table and index since
    // SQLite index names are global. A unique index that the rows break
    // (a damaged file) still helps as a plain one; an index SQLite refuses
    // altogether only costs speed, so the table goes without it.
    for (const auto& ix : indexes_) {
        std::string cols;
        for (const auto& [col, desc] : ix.keys) {
            if (!cols.empty()) cols += ", ";
            cols += QuoteSqlName(columns_[col].name) + (desc ? " DESC" : "");
        }
        // Holds everything after CREATE and the optional UNIQUE, so the plain retry reuses it.
        // Index ByDate of table Orders is named Orders.ByDate. An index without keys gives an
        // empty column list, which SQLite refuses, and is dropped that way.
        std::string body = "INDEX " + QuoteSqlName(name_ + "." + ix.name) + " ON " +
                           QuoteSqlName(name_) + " (" + cols + ")";
        std::string sql = std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + body;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK && ix.unique)
            sqlite3_exec(db_, ("CREATE " + body).c_str(), nullptr, nullptr, nullptr);
    }
    Exec(db_, "RELEASE jet_import");
    // Set only after the release has succeeded; if that throws, the destructor still rolls the
    // table back.
    done_ = true;
}

void ImportTable(sqlite3* db, const std::string& name, const std::string& payload,
                 const TextEncoding& encoding) {
    // If Add or Finish throws, the destructor of this local undoes the import on the way out. An
    // answer with columns but no rows still leaves an empty table.
    TableImport table(db, name, encoding);
    table.Add(payload.data(), payload.size());
    table.Finish();
}

}  // namespace ado::jet
