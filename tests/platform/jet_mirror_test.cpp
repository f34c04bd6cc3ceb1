// A table answer of the reader copied into SQLite: stored texts and dates end
// up as the same UTF-8 and canonical texts whichever way the copy takes them
// (in place for plain ASCII, decoded otherwise).
#include "ado/jet/jet_mirror.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ado/jet/jet_values.h"
#include "ado/jet/jet_wire.h"

namespace {

using ado::jet::TextEncoding;
namespace wire = ado::jet::wire;

// A one-column table answer holding the given stored values (null: absent).
std::string Answer(std::uint8_t type, const std::vector<const std::string*>& values) {
    wire::Writer w;
    w.U16(1);
    w.Bytes(std::string("V"));
    w.U8(type);
    w.U8(0);
    w.U8(0);
    w.U16(0);
    w.U16(0);  // no indexes
    w.U32(static_cast<std::uint32_t>(values.size()));
    for (const std::string* v : values) {
        w.U8(v ? 1 : 0);
        if (v) w.Bytes(*v);
    }
    return std::move(w.str());
}

// The column's values as SQLite holds them, "NULL" for NULL.
std::vector<std::string> Import(const std::string& answer, const TextEncoding& encoding) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    ado::jet::ImportTable(db, "T", answer, encoding);
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT V FROM T ORDER BY rowid", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out.push_back(text ? std::string(text, sqlite3_column_bytes(st, 0)) : "NULL");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

std::string DateBytes(double d) {
    std::string s(8, '\0');
    std::memcpy(&s[0], &d, 8);
    return s;
}

TEST(JetMirror, TextsAreStoredAsUtf8) {
    struct Case {
        const char* what;
        bool unicode;
        std::string stored;
        std::string expected;
    } cases[] = {
        {"code page, ASCII", false, "Speedy Express", "Speedy Express"},
        {"code page, Latin-1 letter", false, "Ums\xE4tze", "Ums\xC3\xA4tze"},
        {"code page, 0x80..0x9F", false, "\x80 \x9F", "\xE2\x82\xAC \xC5\xB8"},
        {"code page, NUL byte kept", false, std::string("a\0b", 3), std::string("a\0b", 3)},
        {"compressed, ASCII", true,
         "\xFF\xFE"
         "abc",
         "abc"},
        {"compressed, switching to pairs", true,
         std::string("\xFF\xFE"
                     "a\0\xAC\x20",
                     6),
         "a\xE2\x82\xAC"},
        {"compressed, Latin-1 byte", true, "\xFF\xFE\xE4", "\xC3\xA4"},
        {"UTF-16 pairs", true, std::string("h\0i\0", 4), "hi"},
        {"empty", false, "", ""},
    };
    for (const auto& tc : cases) {
        TextEncoding encoding;
        encoding.unicode = tc.unicode;
        std::vector<std::string> got = Import(Answer(wire::kText, {&tc.stored}), encoding);
        ASSERT_EQ(got.size(), 1u) << tc.what;
        EXPECT_EQ(got[0], tc.expected) << tc.what;
    }
}

// Each stored date as the canonical text of its value; a value it refuses, or one of the
// wrong width, is NULL.
TEST(JetMirror, DatesBecomeCanonicalTextsAndBadValuesNull) {
    const double values[] = {
        34550.0, 34550.75, 34550.0 + 1.0 / 86400,       -461451.0,          -0.5, 2958465.0,
        1e12,    -1e12,    34550.0 + 45296.789 / 86400, -0.5 - 0.25 / 86400};
    std::vector<std::string> stored;
    for (double v : values) stored.push_back(DateBytes(v));
    stored.push_back(std::string(4, '\0'));
    std::vector<const std::string*> rows;
    for (const auto& s : stored) rows.push_back(&s);
    std::vector<std::string> got = Import(Answer(wire::kDateTime, rows), TextEncoding{});
    ASSERT_EQ(got.size(), stored.size());
    for (std::size_t i = 0; i < std::size(values); ++i) {
        std::string expected = com::DateToCanonicalText(values[i]);
        if (expected.empty()) expected = "NULL";
        EXPECT_EQ(got[i], expected) << values[i];
    }
    EXPECT_EQ(got.back(), "NULL");
    EXPECT_EQ(got[0], "1994-08-04");
    EXPECT_EQ(got[1], "1994-08-04 18:00:00");
    // A fraction of a second is kept, to the millisecond.
    EXPECT_EQ(got[8], "1994-08-04 12:34:56.789");
    EXPECT_EQ(got[9], "1899-12-30 12:00:00.250");
}

}  // namespace

namespace {

// Texts compare as Jet compares them, by the rule of ado/text_collation.h:
// ASCII letters without regard to case, accents and other letters' case
// counting.
TEST(JetMirror, TextColumnsCompareWithoutRegardToAsciiCase) {
    const std::vector<std::string> stored = {"Banana", "apple",    "ec",      "EC",
                                             "e",      "\xC3\xA9", "\xC3\x89"};
    std::vector<const std::string*> values;
    for (const auto& s : stored) values.push_back(&s);
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // Stored as UTF-16, as Jet 4 stores them.
    std::vector<std::string> utf16;
    for (const auto& s : stored) {
        std::string u;
        for (std::size_t i = 0; i < s.size(); ++i) {
            unsigned c = static_cast<unsigned char>(s[i]);
            if (c >= 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F);
            u += static_cast<char>(c & 0xFF);
            u += static_cast<char>(c >> 8);
        }
        utf16.push_back(u);
    }
    values.clear();
    for (const auto& s : utf16) values.push_back(&s);
    TextEncoding jet4;
    jet4.unicode = true;
    ado::jet::ImportTable(db, "T", Answer(wire::kText, values), jet4);
    auto column = [db](const char* sql) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(st) == SQLITE_ROW)
            out.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    };
    EXPECT_EQ(column("SELECT V FROM T WHERE V = 'Ec' ORDER BY rowid"),
              (std::vector<std::string>{"ec", "EC"}));
    EXPECT_EQ(column("SELECT V FROM T WHERE V = 'APPLE'"), (std::vector<std::string>{"apple"}));
    EXPECT_EQ(column("SELECT V FROM T WHERE V = 'E'"), (std::vector<std::string>{"e"}));
    // Beyond ASCII, case counts (where Jet has the two equal).
    EXPECT_EQ(column("SELECT V FROM T WHERE V = '\xC3\x89'"),
              (std::vector<std::string>{"\xC3\x89"}));
    EXPECT_EQ(column("SELECT V FROM T ORDER BY V, rowid LIMIT 5"),
              (std::vector<std::string>{"apple", "Banana", "e", "ec", "EC"}));
    sqlite3_close(db);
}

}  // namespace

namespace {

// The rows of a table arriving in parts: whichever way the answer is cut
// between batches, the table holds the same rows in the same order; an answer
// that breaks off or does not parse leaves no table behind, whatever parts
// came before.
TEST(JetMirror, AnAnswerInPartsImportsAsAWhole) {
    const std::string a = "alpha", b = "beta", c = "gamma";
    const std::string header = [] {
        wire::Writer w;
        w.U16(1);
        w.Bytes(std::string("V"));
        w.U8(wire::kText);
        w.U8(0);
        w.U8(0);
        w.U16(0);
        w.U16(1);  // one index on V
        w.Bytes(std::string("ByV"));
        w.U8(1);
        w.U8(0);
        w.U8(1);
        w.U16(0);
        w.U8(0);
        return std::move(w.str());
    }();
    auto batch = [](const std::vector<const std::string*>& values) {
        wire::Writer w;
        w.U32(static_cast<std::uint32_t>(values.size()));
        for (const std::string* v : values) {
            w.U8(v ? 1 : 0);
            if (v) w.Bytes(*v);
        }
        return std::move(w.str());
    };
    struct Case {
        const char* name;
        std::vector<std::string> parts;
        bool imported;
        std::vector<std::string> expected;
    } const cases[] = {
        {"one part",
         {header + batch({&a, nullptr, &b, &c})},
         true,
         {"alpha", "NULL", "beta", "gamma"}},
        {"columns alone first, then a batch a part",
         {header, batch({&a, nullptr}), batch({}), batch({&b}), batch({&c})},
         true,
         {"alpha", "NULL", "beta", "gamma"}},
        {"two batches in one part",
         {header + batch({&a}), batch({nullptr}) + batch({&b, &c})},
         true,
         {"alpha", "NULL", "beta", "gamma"}},
        {"no rows", {header}, true, {}},
        {"a row cut off in a later part",
         {header + batch({&a}), batch({&b}).substr(0, 7)},
         false,
         {}},
        {"a batch count with too few rows",
         {header, batch({&a}) + std::string(4, '\x02')},
         false,
         {}},
        {"no columns", {std::string()}, false, {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        bool finished = false;
        try {
            ado::jet::TableImport import(db, "T", TextEncoding{});
            for (const std::string& part : tc.parts) import.Add(part.data(), part.size());
            import.Finish();
            finished = true;
        } catch (const ado::jet::MalformedAnswer&) {
        }
        std::vector<std::string> got;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT V FROM T ORDER BY rowid", -1, &st, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                got.push_back(text ? text : "NULL");
            }
        }
        sqlite3_finalize(st);
        int indexes = 0;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'index'", -1, &st,
                           nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) indexes = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        EXPECT_EQ(finished, tc.imported);
        EXPECT_EQ(got, tc.expected);
        EXPECT_EQ(indexes, tc.imported ? 1 : 0);
        sqlite3_close(db);
    }
}

}  // namespace
