// Forward-only results: inside a request or a transaction on a SQLite file
// they hold no row and read the current one from the statement, elsewhere
// they are whole; either way every value reads as a static result's does,
// they never move back, and no lock outlives the scope.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "ado/sqlite/sqlite_database.h"
#include "com_failure.h"
#include "jet_fixture.h"
#include "sqlite_fixture.h"
#include "sqlite_items.h"

namespace {

using ovextest::CatchComError;
using ovextest::FileIsFree;
using ovextest::ItemsSql;
using ovextest::OpenSqlite;
using Rows = ado::sqlite::SqliteDatabase::Rows;

constexpr int kRows = ovextest::kItemRows;

ado::_RecordsetPtr Static(ado::Connection& conn, const std::string& sql) {
    return conn.Execute(sql, nullptr, ado::adCmdText);
}

ado::_RecordsetPtr ForwardOnly(ado::Connection& conn, const std::string& sql) {
    return conn.Execute(sql, nullptr, ado::adCmdText, ado::adOpenForwardOnly);
}

// The names from the current row to the end.
std::string NamesToTheEnd(ado::Recordset& rows) {
    std::string names;
    for (; !rows.GetEOF(); rows.MoveNext()) names += rows.ValueAt(0).bstrVal() + ",";
    return names;
}

std::string NamesFrom(int first) {
    std::string names;
    for (int i = first; i < kRows; ++i) names += "n" + std::to_string(i) + ",";
    return names;
}

// Everything a reader can learn of one row, as text: each field as FieldAt
// describes it and as a variant, and the numbers ReadRealsAt gives.
std::string DescribeRow(ado::Recordset& rows, int columns) {
    std::string row;
    for (int c = 0; c < columns; ++c) {
        const ado::FieldView field = rows.FieldAt(c);
        row += std::to_string(field.type) + ":";
        if (field.type == com::VT_I4 || field.type == com::VT_I8) {
            row += std::to_string(field.integer);
        }
        if (field.type == com::VT_R8) row += std::to_string(field.real);
        if (field.type == com::VT_BSTR) row += std::string(field.text);
        const com::_variant_t& value = rows.ValueAt(c);
        row += "/" + std::to_string(value.vartype()) + ":";
        if (value.vartype() == (com::VT_ARRAY | com::VT_UI1)) {
            row += std::to_string(value.bytes().size()) + " bytes";
        } else if (!value.IsNull()) {
            row += value.ToString();
        }
        row += "|";
    }
    // Each column alone, since reading stops at the first that is not a number.
    row += " reals";
    for (std::int32_t c = 0; c < columns; ++c) {
        double real = 0;
        const std::size_t read = rows.ReadRealsAt(&c, 1, -1.5, &real);
        row += " " + (read == 1 ? std::to_string(real) : std::string("-"));
    }
    return row;
}

std::vector<std::string> DescribeRows(ado::Recordset& rows, int columns) {
    std::vector<std::string> described;
    for (; !rows.GetEOF(); rows.MoveNext()) described.push_back(DescribeRow(rows, columns));
    return described;
}

// Values of every kind a declared type picks, and values that do not fit
// their column's kind, which stay as SQLite stores them.
const char* const kKindsSql =
    "CREATE TABLE Kinds (B BOOL, D DATE, C CURRENCY, N DECIMAL TEXT, T TINYINT, S SMALLINT, "
    "F SINGLE, I INTEGER, R REAL, X TEXT, Y BLOB, E);"
    "INSERT INTO Kinds VALUES (1, '2024-01-15', 12.5, '123.4500', 7, -3, 1.5, 42, 2.25, 'text  ', "
    "x'0102', 9);"
    "INSERT INTO Kinds VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL);"
    "INSERT INTO Kinds VALUES ('yes', 'no date', 'abc', 'x', 300, 70000, 'f', 5000000000, 'r', 12, "
    "'b', 'e');"
    "INSERT INTO Kinds VALUES (0, 45000.25, 3, 4.5, 255, 32767, 2, -1, 3, 2.5, 4, 1.25);";
constexpr int kKindsColumns = 12;

TEST(ForwardOnly, EveryKindReadsAsInAStaticResult) {
    ovextest::TempDir dir;
    const std::string path = dir.File("kinds.db");
    ovextest::WriteSqliteFile(path, kKindsSql);
    auto conn = OpenSqlite(path, ado::adModeRead);
    const std::string query = "SELECT * FROM Kinds";
    ado::_RecordsetPtr whole = Static(*conn, query);
    const std::vector<std::string> expected = DescribeRows(*whole, kKindsColumns);
    ASSERT_EQ(expected.size(), 4u);
    for (const bool inRequest : {true, false}) {
        SCOPED_TRACE(inRequest ? "in place, inside a request" : "whole, outside a request");
        if (inRequest) conn->BeginRequest();
        ado::_RecordsetPtr rows = ForwardOnly(*conn, query);
        EXPECT_EQ(DescribeRows(*rows, kKindsColumns), expected);
        if (inRequest) conn->EndRequest();
    }
}

// The Jet mirror's results are whole: forward-only reads the same and still
// never moves back.
TEST(ForwardOnly, AJetResultReadsAsAStaticOneAndMovesOnlyForward) {
    ado::_ConnectionPtr conn = ovextest::OpenJet(ovextest::JetFixture("nwind.mdb"));
    const std::string query = "SELECT * FROM Orders ORDER BY OrderID";
    ado::_RecordsetPtr whole = conn->Execute(query, nullptr, ado::adCmdText);
    const int columns = whole->GetFields()->GetCount();
    const std::vector<std::string> expected = DescribeRows(*whole, columns);
    ASSERT_EQ(expected.size(), 830u);
    ado::_RecordsetPtr rows = conn->Execute(query, nullptr, ado::adCmdText, ado::adOpenForwardOnly);
    rows->MoveFirst();
    EXPECT_EQ(DescribeRows(*rows, columns), expected);
    EXPECT_EQ(CatchComError([&] { rows->MoveFirst(); }).hr, com::DB_E_CANTFETCHBACKWARDS);
}

// Inside a scope on a file the rows come one at a time and none stays;
// elsewhere the result is whole. No kind is learnt from a row either way.
TEST(ForwardOnly, HoldsNoRowInsideAScopeOnAFileOnly) {
    ovextest::TempDir dir;
    const std::string path = dir.File("items.db");
    ovextest::WriteSqliteFile(path, ItemsSql());
    const std::string query = "SELECT Id, Name, Id * 2 AS Twice FROM Items";
    auto file = ado::sqlite::SqliteDatabase::OpenFile(path, false, "SQLite");
    auto memory = ado::sqlite::SqliteDatabase::OpenMemory("SQLite");
    memory->Run("CREATE TABLE Items (Id INTEGER PRIMARY KEY, Name TEXT)");
    memory->Run(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299) "
        "INSERT INTO Items SELECT i, 'n' || i FROM n");
    struct Case {
        const char* name;
        ado::sqlite::SqliteDatabase& db;
        bool inRequest;
        bool inPlace;
    } const cases[] = {
        {"file, request", *file, true, true},
        {"file, no scope", *file, false, false},
        {"memory, request", *memory, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inRequest) c.db.BeginRequest();
        auto result = c.db.Run(query, nullptr, Rows::kForwardOnly);
        EXPECT_EQ(result->columns[2].type, com::VT_EMPTY);
        EXPECT_EQ(result->inPlace, c.inPlace);
        EXPECT_EQ(result->rowCount, c.inPlace ? 1u : static_cast<std::size_t>(kRows));
        ASSERT_TRUE(result->HasRow(kRows - 1));
        EXPECT_EQ(result->cells.size(), c.inPlace ? 0u : 3u * kRows);
        EXPECT_FALSE(result->HasRow(kRows));
        EXPECT_EQ(result->feed, nullptr);
        EXPECT_FALSE(result->inPlace);
        EXPECT_EQ(result->columns[2].type, com::VT_EMPTY);
        if (c.inRequest) c.db.EndRequest();
    }
}

TEST(ForwardOnly, NeverMovesBackNorAssigns) {
    ovextest::TempDir dir;
    const std::string path = dir.File("items.db");
    ovextest::WriteSqliteFile(path, ItemsSql());
    auto conn = OpenSqlite(path, ado::adModeReadWrite);
    for (const bool inRequest : {true, false}) {
        SCOPED_TRACE(inRequest ? "inside a request" : "outside a request");
        if (inRequest) conn->BeginRequest();
        ado::_RecordsetPtr rows = ForwardOnly(*conn, "SELECT Name FROM Items ORDER BY Id");
        rows->MoveFirst();
        EXPECT_EQ(rows->ValueAt(0).bstrVal(), "n0");
        const ado::FieldPtr name = rows->GetFields()->GetItem("Name");
        EXPECT_EQ(CatchComError([&] { name->PutValue(com::_variant_t("x")); }).hr,
                  com::DB_E_NOTSUPPORTED);
        EXPECT_EQ(CatchComError([&] { name->AppendChunk(com::_variant_t("x")); }).hr,
                  com::DB_E_NOTSUPPORTED);
        rows->MoveNext();
        const ovextest::ComFailure back = CatchComError([&] { rows->MoveFirst(); });
        EXPECT_EQ(back.hr, com::DB_E_CANTFETCHBACKWARDS);
        EXPECT_EQ(back.source, "ADODB.Recordset");
        EXPECT_EQ(NamesToTheEnd(*rows), NamesFrom(1));
        EXPECT_EQ(CatchComError([&] { rows->MoveFirst(); }).hr, com::DB_E_CANTFETCHBACKWARDS);
        ado::_RecordsetPtr none = ForwardOnly(*conn, "SELECT Name FROM Items WHERE Id < 0");
        none->MoveFirst();
        EXPECT_TRUE(none->GetEOF());
        if (inRequest) conn->EndRequest();
    }
}

// A result still reading when its scope ends, or when something else needs
// its statement or could change its rows, captures the row it is on and the
// rest: it reads on from there and no lock stays.
TEST(ForwardOnly, LeftOpenPastItsStatementItReadsOnFromItsRowAndHoldsNoLock) {
    ovextest::TempDir dir;
    const std::string path = dir.File("items.db");
    const std::string query = "SELECT Name FROM Items ORDER BY Id";
    struct Case {
        const char* name;
        std::function<void(ado::Connection&)> begin, end;
    } const cases[] = {
        {"request", [](ado::Connection& c) { c.BeginRequest(); },
         [](ado::Connection& c) { c.EndRequest(); }},
        {"request of one statement",
         [](ado::Connection& c) { c.BeginRequest(ado::RequestStatements::kOne); },
         [](ado::Connection& c) { c.EndRequest(); }},
        {"transaction committed", [](ado::Connection& c) { c.BeginTrans(); },
         [](ado::Connection& c) { c.CommitTrans(); }},
        {"transaction rolled back", [](ado::Connection& c) { c.BeginTrans(); },
         [](ado::Connection& c) { c.RollbackTrans(); }},
        {"transaction ended by statement",
         [](ado::Connection& c) { Static(c, "BEGIN TRANSACTION"); },
         [](ado::Connection& c) { Static(c, "COMMIT"); }},
        {"a write, then the request's end", [](ado::Connection& c) { c.BeginRequest(); },
         [](ado::Connection& c) {
             Static(c, "UPDATE Items SET Name = 'x'");
             c.EndRequest();
         }},
        {"the same text again, then the request's end",
         [](ado::Connection& c) { c.BeginRequest(); },
         [&](ado::Connection& c) {
             ado::_RecordsetPtr again = ForwardOnly(c, query);
             EXPECT_EQ(NamesToTheEnd(*again), NamesFrom(0));
             c.EndRequest();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovextest::WriteSqliteFile(path, "DROP TABLE IF EXISTS Items;" + ItemsSql());
        auto conn = OpenSqlite(path, ado::adModeReadWrite);
        c.begin(*conn);
        ado::_RecordsetPtr rows = ForwardOnly(*conn, query);
        for (int i = 0; i < 5; ++i) rows->MoveNext();
        EXPECT_EQ(rows->FieldAt(0).text, "n5");
        c.end(*conn);
        EXPECT_TRUE(FileIsFree(path));
        EXPECT_EQ(rows->FieldAt(0).text, "n5");
        EXPECT_EQ(NamesToTheEnd(*rows), NamesFrom(5));
        EXPECT_EQ(CatchComError([&] { rows->MoveFirst(); }).hr, com::DB_E_CANTFETCHBACKWARDS);
    }
}

// A row the statement fails on comes to the reader that moves onto it, with
// the error the whole query raises, read in place or captured at the scope's end.
TEST(ForwardOnly, AFaultOnALaterRowIsThrownByTheMoveOntoIt) {
    ovextest::TempDir dir;
    const std::string path = dir.File("items.db");
    ovextest::WriteSqliteFile(path, ItemsSql());
    const std::string query = "SELECT Id, DatePart(\"yyyy\", Stamp) AS Year FROM Items ORDER BY Id";
    auto conn = OpenSqlite(path, ado::adModeRead);
    const ovextest::ComFailure whole = CatchComError([&] { Static(*conn, query); });
    ASSERT_NE(whole.hr, com::S_OK);
    for (const int endAt : {-1, 0, 150}) {
        SCOPED_TRACE(endAt < 0 ? "inside the request"
                               : "request ended at row " + std::to_string(endAt));
        conn->BeginRequest();
        ado::_RecordsetPtr rows = ForwardOnly(*conn, query);
        int read = 0;
        const ovextest::ComFailure moved = CatchComError([&] {
            for (; !rows->GetEOF(); rows->MoveNext()) {
                if (read == endAt) conn->EndRequest();
                EXPECT_EQ(rows->ValueAt(1).lVal(), 2024);
                EXPECT_EQ(rows->FieldAt(0).integer, read);
                ++read;
            }
        });
        EXPECT_EQ(read, 200);
        EXPECT_EQ(moved.hr, whole.hr);
        EXPECT_EQ(moved.source, whole.source);
        EXPECT_EQ(moved.description, whole.description);
        EXPECT_EQ(CatchComError([&] { rows->GetEOF(); }).description, whole.description);
        if (endAt < 0) conn->EndRequest();
        EXPECT_TRUE(FileIsFree(path));
    }
}

// An expression column's kind is its value's in the current row, since a
// forward-only result looks at no other row; a declared column keeps its own.
TEST(ForwardOnly, AnExpressionColumnsKindIsItsCurrentValues) {
    ovextest::TempDir dir;
    const std::string path = dir.File("items.db");
    ovextest::WriteSqliteFile(path, ItemsSql());
    auto conn = OpenSqlite(path, ado::adModeRead);
    const std::string query =
        "SELECT Name, IIf(Id < 280, NULL, IIf(Id < 290, Id, Name)) AS X FROM Items ORDER BY Id";
    for (const bool inRequest : {true, false}) {
        SCOPED_TRACE(inRequest ? "inside a request" : "outside a request");
        if (inRequest) conn->BeginRequest();
        ado::_RecordsetPtr rows = ForwardOnly(*conn, query);
        const ado::FieldPtr name = rows->GetFields()->GetItem("Name");
        const ado::FieldPtr x = rows->GetFields()->GetItem("X");
        std::vector<com::VARTYPE> kinds;
        for (; !rows->GetEOF(); rows->MoveNext()) {
            EXPECT_EQ(name->GetType(), com::VT_BSTR);
            kinds.push_back(x->GetType());
        }
        ASSERT_EQ(kinds.size(), static_cast<std::size_t>(kRows));
        EXPECT_EQ(kinds[0], com::VT_EMPTY);
        EXPECT_EQ(kinds[279], com::VT_EMPTY);
        EXPECT_EQ(kinds[280], com::VT_I4);
        EXPECT_EQ(kinds[290], com::VT_BSTR);
        EXPECT_EQ(x->GetType(), com::VT_EMPTY);
        EXPECT_EQ(name->GetType(), com::VT_BSTR);
        if (inRequest) conn->EndRequest();
    }
}

}  // namespace
