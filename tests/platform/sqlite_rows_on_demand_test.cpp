// Rows read on demand: inside a request or a transaction on a SQLite file a
// query's rows are captured as a recordset moves onto them, yet every answer
// is the one a whole result gives, no lock outlives the scope, and a fault met
// on a later row reaches the reader as the error the query would have raised.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

#include "ado/ado.h"
#include "ado/sqlite/sqlite_database.h"
#include "com_failure.h"
#include "sqlite_fixture.h"
#include "sqlite_items.h"

namespace {

using ovextest::CatchComError;
using ovextest::FileIsFree;
using ovextest::ItemsSql;
using ovextest::OpenSqlite;
using Rows = ado::sqlite::SqliteDatabase::Rows;

constexpr int kRows = ovextest::kItemRows;

ado::_RecordsetPtr Execute(ado::Connection& conn, const std::string& sql) {
    return conn.Execute(sql, nullptr, ado::adCmdText);
}

// The names from the current row to the end, then again from the first.
std::string Walk(ado::Recordset& rows) {
    std::string names;
    for (int pass = 0; pass < 2; ++pass) {
        for (; !rows.GetEOF(); rows.MoveNext()) names += rows.ValueAt(0).bstrVal() + ",";
        rows.MoveFirst();
        names += "|";
    }
    return names;
}

std::string AllNames() {
    std::string names;
    for (int i = 0; i < kRows; ++i) names += "n" + std::to_string(i) + ",";
    return names + "|" + names + "|";
}

struct Scope {
    const char* name;
    std::function<void(ado::Connection&)> begin, end;
};

const Scope kScopes[] = {
    {"request", [](ado::Connection& c) { c.BeginRequest(); },
     [](ado::Connection& c) { c.EndRequest(); }},
    {"transaction committed", [](ado::Connection& c) { c.BeginTrans(); },
     [](ado::Connection& c) { c.CommitTrans(); }},
    {"transaction rolled back", [](ado::Connection& c) { c.BeginTrans(); },
     [](ado::Connection& c) { c.RollbackTrans(); }},
    {"transaction ended by statement", [](ado::Connection& c) { Execute(c, "BEGIN TRANSACTION"); },
     [](ado::Connection& c) { Execute(c, "COMMIT"); }},
};

TEST(SqliteRowsOnDemand, ARecordsetLeftOpenPastItsScopeHoldsNoLockAndReadsEveryRow) {
    ovextest::TempDir dir;
    const std::string path = dir.File("items.db");
    ovextest::WriteSqliteFile(path, ItemsSql());
    for (const Scope& scope : kScopes) {
        SCOPED_TRACE(scope.name);
        auto conn = OpenSqlite(path, ado::adModeRead);
        scope.begin(*conn);
        ado::_RecordsetPtr rows = Execute(*conn, "SELECT Name FROM Items ORDER BY Id");
        ado::_RecordsetPtr closedEarly = Execute(*conn, "SELECT Id FROM Items");
        rows->MoveNext();
        EXPECT_EQ(rows->ValueAt(0).bstrVal(), "n1");
        closedEarly->Close();
        scope.end(*conn);
        EXPECT_TRUE(FileIsFree(path));
        rows->MoveFirst();
        EXPECT_EQ(Walk(*rows), AllNames());
    }
}

// Inside the scope the rows really come one by one; outside it, from a
// memory database, or for anything but a query, the result is whole.
TEST(SqliteRowsOnDemand, OnlyAQueryInsideAScopeOnAFileIsReadOnDemand) {
    ovextest::TempDir dir;
    const std::string path = dir.File("items.db");
    ovextest::WriteSqliteFile(path, ItemsSql());
    const std::string query = "SELECT Id, Name FROM Items";
    auto file = ado::sqlite::SqliteDatabase::OpenFile(path, false, "SQLite");
    auto memory = ado::sqlite::SqliteDatabase::OpenMemory("SQLite");
    memory->Run("CREATE TABLE Items (Id INTEGER PRIMARY KEY, Name TEXT)");
    memory->Run(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299) "
        "INSERT INTO Items SELECT i, 'n' || i FROM n");
    const auto several = ado::RequestStatements::kSeveral;
    const auto one = ado::RequestStatements::kOne;
    struct Case {
        const char* name;
        ado::sqlite::SqliteDatabase& db;
        bool inRequest;
        ado::RequestStatements statements;
        Rows rows;
        bool onDemand;
    } const cases[] = {
        {"file, request, on demand", *file, true, several, Rows::kOnDemand, true},
        {"file, request of one statement, on demand", *file, true, one, Rows::kOnDemand, true},
        {"file, request, whole", *file, true, several, Rows::kWhole, false},
        {"file, no scope", *file, false, several, Rows::kOnDemand, false},
        {"memory, request", *memory, true, several, Rows::kOnDemand, false},
        {"memory, request of one statement", *memory, true, one, Rows::kOnDemand, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inRequest) c.db.BeginRequest(c.statements);
        auto result = c.db.Run(query, nullptr, c.rows);
        EXPECT_EQ(result->rowCount, c.onDemand ? 1u : static_cast<std::size_t>(kRows));
        EXPECT_EQ(result->feed != nullptr, c.onDemand);
        ASSERT_TRUE(result->HasRow(kRows - 1));
        EXPECT_FALSE(result->HasRow(kRows));
        EXPECT_EQ(result->feed, nullptr);
        EXPECT_EQ(result->ValueOf(2 * (kRows - 1) + 1).bstrVal(), "n299");
        if (c.inRequest) c.db.EndRequest();
    }
}

// What a live result has still to read is read before anything that could
// change it: a write, a row written back, the same text run again.
TEST(SqliteRowsOnDemand, ALiveResultReadsTheRowsAsTheyWereWhenItRan) {
    ovextest::TempDir dir;
    const std::string path = dir.File("items.db");
    ovextest::WriteSqliteFile(path, ItemsSql());
    const std::string query = "SELECT Name FROM Items ORDER BY Id";
    struct Case {
        const char* name;
        std::function<void(ado::Connection&)> change;
    } const cases[] = {
        {"a write", [](ado::Connection& c) { Execute(c, "UPDATE Items SET Name = 'x'"); }},
        {"a table dropped", [](ado::Connection& c) { Execute(c, "DROP TABLE Items"); }},
        {"the same text run again",
         [&](ado::Connection& c) {
             ado::_RecordsetPtr again = Execute(c, query);
             EXPECT_EQ(Walk(*again), AllNames());
         }},
        {"a row written back",
         [](ado::Connection& c) {
             ado::_RecordsetPtr row = Execute(c, "SELECT Name FROM Items WHERE Id = 250");
             row->GetFields()->GetItem("Name")->PutValue(com::_variant_t(std::string("x")));
             row->Update();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovextest::WriteSqliteFile(path, "DROP TABLE IF EXISTS Items;" + ItemsSql());
        auto conn = OpenSqlite(path, ado::adModeReadWrite);
        conn->BeginTrans();
        ado::_RecordsetPtr rows = Execute(*conn, query);
        c.change(*conn);
        EXPECT_EQ(Walk(*rows), AllNames());
        conn->RollbackTrans();
    }
}

// A row the statement fails on comes to the reader that moves onto it, with
// the error the whole query raises outside a scope; it stays there for every
// later move, and one met while the scope ended is kept for the reader too.
TEST(SqliteRowsOnDemand, AFaultOnALaterRowIsThrownByTheMoveOntoIt) {
    ovextest::TempDir dir;
    const std::string path = dir.File("items.db");
    ovextest::WriteSqliteFile(path, ItemsSql());
    const std::string query = "SELECT Id, DatePart(\"yyyy\", Stamp) AS Year FROM Items ORDER BY Id";
    auto conn = OpenSqlite(path, ado::adModeRead);
    const ovextest::ComFailure whole = CatchComError([&] { Execute(*conn, query); });
    ASSERT_NE(whole.hr, com::S_OK);
    EXPECT_EQ(whole.description, "Data type mismatch in criteria expression.");

    for (const bool endFirst : {false, true}) {
        SCOPED_TRACE(endFirst ? "scope ended first" : "inside the scope");
        conn->BeginRequest();
        ado::_RecordsetPtr rows = Execute(*conn, query);
        if (endFirst) conn->EndRequest();
        int read = 0;
        const ovextest::ComFailure moved = CatchComError([&] {
            for (; !rows->GetEOF(); rows->MoveNext()) {
                EXPECT_EQ(rows->ValueAt(1).lVal(), 2024);
                ++read;
            }
        });
        EXPECT_EQ(read, 200);
        EXPECT_EQ(moved.hr, whole.hr);
        EXPECT_EQ(moved.source, whole.source);
        EXPECT_EQ(moved.description, whole.description);
        EXPECT_EQ(CatchComError([&] { rows->GetEOF(); }).description, whole.description);
        rows->MoveFirst();
        EXPECT_EQ(rows->ValueAt(0).lVal(), 0);
        if (!endFirst) conn->EndRequest();
        EXPECT_TRUE(FileIsFree(path));
    }
}

// An expression column takes the kind of its first value that is not NULL,
// over the whole result, however far down that value is.
TEST(SqliteRowsOnDemand, AnExpressionColumnsKindComesFromItsFirstValueAnywhere) {
    ovextest::TempDir dir;
    const std::string path = dir.File("items.db");
    ovextest::WriteSqliteFile(path, ItemsSql());
    auto conn = OpenSqlite(path, ado::adModeRead);
    struct Case {
        const char* expression;
        com::VARTYPE kind;
    } const cases[] = {
        {"IIf(Id < 280, NULL, Id)", com::VT_I4},
        {"IIf(Id < 280, NULL, Name)", com::VT_BSTR},
        {"IIf(Id < 280, NULL, Id * 0.5)", com::VT_R8},
        {"NULL", com::VT_EMPTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const std::string query = std::string("SELECT ") + c.expression + " AS X FROM Items";
        EXPECT_EQ(Execute(*conn, query)->GetFields()->GetItem("X")->GetType(), c.kind);
        conn->BeginRequest();
        ado::_RecordsetPtr rows = Execute(*conn, query);
        EXPECT_EQ(rows->GetFields()->GetItem("X")->GetType(), c.kind);
        EXPECT_TRUE(rows->ValueAt(0).IsNull());
        conn->EndRequest();
    }
}

}  // namespace
