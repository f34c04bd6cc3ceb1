// Texts that differ only in their values share one prepared statement, run
// with the values bound: the answers, column names and failure texts stay
// those of the texts themselves, two results of one shape read side by side,
// and the cache keeps its hot statements when it is full.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <string>

#include "ado/sqlite/sqlite_database.h"
#include "com_failure.h"
#include "sqlite_fixture.h"

namespace {

using ado::sqlite::SqliteDatabase;
using Rows = SqliteDatabase::Rows;

constexpr int kItems = 300;

std::string ItemsSql(const std::string& extra = "") {
    return "CREATE TABLE Items (Id INTEGER PRIMARY KEY, Name TEXT, Size REAL);"
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(kItems - 1) + ") INSERT INTO Items SELECT i, 'n' || i, i / 4.0 FROM n;" +
           extra;
}

// The handle's prepared statements whose text holds a parameter, but for
// the one that reads reals.
int ShapesPrepared(SqliteDatabase& db) {
    int shapes = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s != nullptr;
         s = sqlite3_next_stmt(db.handle(), s)) {
        const std::string sql = sqlite3_sql(s);
        if (sql.find("?1") != std::string::npos &&
            sql.find("CAST(?1 AS REAL)") == std::string::npos) {
            ++shapes;
        }
    }
    return shapes;
}

bool Prepared(SqliteDatabase& db, const std::string& sql) {
    for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s != nullptr;
         s = sqlite3_next_stmt(db.handle(), s)) {
        if (sql == sqlite3_sql(s)) return true;
    }
    return false;
}

std::string NameOf(SqliteDatabase& db, const std::string& jetSql) {
    auto result = db.Execute(jetSql);
    if (!result->HasRow(0)) return "(none)";
    return result->ValueOf(0).bstrVal();
}

class StatementShapes : public ::testing::Test {
  protected:
    void Write(const std::string& extra = "") { ovextest::WriteSqliteFile(path_, ItemsSql(extra)); }
    std::unique_ptr<SqliteDatabase> Open() {
        return SqliteDatabase::OpenFile(path_, true, "SQLite");
    }

    ovextest::TempDir dir_;
    std::string path_ = dir_.File("items.db");
};

TEST_F(StatementShapes, TextsDifferingInTheirValuesShareOneStatement) {
    Write();
    auto db = Open();
    for (int i = 0; i < 100; ++i) {
        const std::string id = std::to_string(i);
        EXPECT_EQ(NameOf(*db, "SELECT Name FROM Items WHERE Id = " + id), "n" + id);
        EXPECT_EQ(NameOf(*db, "SELECT Name FROM Items WHERE Name = 'n" + id +
                                  "' AND Size = " + std::to_string(i / 4.0)),
                  "n" + id);
    }
    EXPECT_EQ(NameOf(*db, "SELECT Name FROM Items WHERE Id = 1000"), "(none)");
    EXPECT_EQ(ShapesPrepared(*db), 2);
    EXPECT_TRUE(Prepared(*db, "SELECT Name FROM Items WHERE Id = ?1"));
}

TEST_F(StatementShapes, ColumnsAreNamedByTheTextAsWritten) {
    Write();
    auto db = Open();
    auto result =
        db->Execute("SELECT 5, (SELECT Name FROM Items WHERE Id = 1) FROM Items WHERE Id = 2");
    ASSERT_EQ(result->columns.size(), 2u);
    EXPECT_EQ(result->columns[0].name, "5");
    EXPECT_EQ(result->columns[1].name, "(SELECT Name FROM Items WHERE Id = 1)");
    ASSERT_TRUE(result->HasRow(0));
    EXPECT_EQ(result->ValueOf(1).bstrVal(), "n1");
}

TEST_F(StatementShapes, AFailureNamesTheTextAsWritten) {
    Write();
    auto db = Open();
    const struct {
        const char* sql;
        const char* description;
    } cases[] = {
        {"SELECT Name FROM Items WHERE Id = 5 'x'", "near \"'x'\": syntax error"},
        {"SELECT Name FROM Items WHERE Id = 5 AND Nope = 'x'", "no such column: Nope"},
        {"SELECT Name FROM Nowhere WHERE Id = 5", "no such table: Nowhere"},
        {"SELECT Name FROM Items WHERE Id = 5 AND Name = 'x' AND Id = 6x",
         "Syntax error in number in query expression '6x'."},
        {"SELECT Name FROM Items WHERE Id = 5 AND DatePart(\"yy\", Name) = 2024",
         "Invalid DatePart interval 'yy'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto error = ovextest::CatchComError([&] { db->Execute(c.sql); });
        EXPECT_EQ(error.description, c.description);
    }
}

// A result read on demand holds its statement; the next text of its shape
// binds other values only once that result has its rows.
TEST_F(StatementShapes, TwoResultsOfOneShapeReadSideBySide) {
    Write();
    auto db = Open();
    for (Rows rows : {Rows::kOnDemand, Rows::kForwardOnly}) {
        db->BeginRequest();
        auto from10 =
            db->Execute("SELECT Name FROM Items WHERE Id >= 10 ORDER BY Id", nullptr, rows);
        auto from20 =
            db->Execute("SELECT Name FROM Items WHERE Id >= 20 ORDER BY Id", nullptr, rows);
        if (rows == Rows::kOnDemand) {
            for (int i = 0; i < kItems - 20; ++i) {
                ASSERT_TRUE(from10->HasRow(static_cast<std::size_t>(i)));
                ASSERT_TRUE(from20->HasRow(static_cast<std::size_t>(i)));
                EXPECT_EQ(from10->ValueOf(static_cast<std::size_t>(i)).bstrVal(),
                          "n" + std::to_string(i + 10));
                EXPECT_EQ(from20->ValueOf(static_cast<std::size_t>(i)).bstrVal(),
                          "n" + std::to_string(i + 20));
            }
            EXPECT_FALSE(from20->HasRow(kItems - 20));
            EXPECT_TRUE(from10->HasRow(kItems - 11));
            EXPECT_FALSE(from10->HasRow(kItems - 10));
        } else {
            // The first result, finished before the second ran, holds its rows.
            EXPECT_EQ(from10->feed, nullptr);
            EXPECT_EQ(from10->rowCount, static_cast<std::size_t>(kItems - 10));
            EXPECT_EQ(from10->ValueOf(0).bstrVal(), "n10");
            EXPECT_NE(from20->feed, nullptr);
        }
        from10.reset();
        from20.reset();
        db->EndRequest();
    }
}

// The double bound is the one SQLite's parser makes of the digits, whatever
// the C library's conversion makes of them.
TEST_F(StatementShapes, RealsAreReadAsSqliteReadsTheirLiterals) {
    std::mt19937_64 random(20240115);
    std::string fill = "BEGIN; CREATE TABLE Reals (Id INTEGER PRIMARY KEY, Value REAL);";
    std::vector<std::string> literals;
    for (int i = 0; i < 400; ++i) {
        std::string digits =
            std::to_string(random() % 100000000000000000ULL + 1) + std::to_string(random() % 1000);
        digits.insert(1 + random() % (digits.size() - 1), ".");
        const int exponent = static_cast<int>(random() % 600) - 300;
        std::string literal = digits + "e" + std::to_string(exponent);
        if (i % 3 == 0) literal = digits;
        if (i % 2 == 1) literal = "-" + literal;
        literals.push_back(literal);
        fill += "INSERT INTO Reals VALUES (" + std::to_string(i) + ", " + literal + ");";
    }
    ovextest::WriteSqliteFile(path_, fill + "COMMIT;");
    auto db = Open();
    for (std::size_t i = 0; i < literals.size(); ++i) {
        SCOPED_TRACE(literals[i]);
        auto result = db->Execute("SELECT Id FROM Reals WHERE Value = " + literals[i]);
        ASSERT_TRUE(result->HasRow(0));
        EXPECT_EQ(result->ValueOf(0).ToString(), std::to_string(i));
    }
    EXPECT_EQ(ShapesPrepared(*db), 1);
}

// A literal could choose a partial index or one on an expression: with
// either in the database the texts run as they stand.
TEST_F(StatementShapes, NoShapeWhereAnIndexCouldDependOnALiteral) {
    for (const char* index : {"CREATE INDEX Some ON Items (Name) WHERE Id > 100;",
                              "CREATE INDEX Lower ON Items (lower(Name));"}) {
        SCOPED_TRACE(index);
        std::remove(path_.c_str());
        Write(index);
        auto db = Open();
        EXPECT_EQ(NameOf(*db, "SELECT Name FROM Items WHERE Id = 150 AND Name = 'n150'"), "n150");
        EXPECT_EQ(NameOf(*db, "SELECT Name FROM Items WHERE lower(Name) = 'n151'"), "n151");
        EXPECT_EQ(ShapesPrepared(*db), 0);
    }
}

// An index that a literal could choose, made after a shape was prepared:
// SQLite prepares the shape anew, and from then on the texts run as written.
TEST_F(StatementShapes, AShapeGoesWhenSuchAnIndexIsMadeLater) {
    Write();
    auto db = SqliteDatabase::OpenFile(path_, false, "SQLite");
    EXPECT_EQ(NameOf(*db, "SELECT Name FROM Items WHERE Id = 150 AND Name = 'n150'"), "n150");
    EXPECT_EQ(ShapesPrepared(*db), 1);
    db->Run("CREATE INDEX Some ON Items (Name) WHERE Id > 100");
    EXPECT_EQ(NameOf(*db, "SELECT Name FROM Items WHERE Id = 151 AND Name = 'n151'"), "n151");
    EXPECT_EQ(NameOf(*db, "SELECT Name FROM Items WHERE Id = 152 AND Name = 'n152'"), "n152");
    EXPECT_EQ(ShapesPrepared(*db), 0);
}

// Full, the cache drops the statement used least recently, not every one.
TEST_F(StatementShapes, AFullCacheKeepsItsHotStatements) {
    Write();
    auto db = Open();
    const std::string hot = "SELECT Name FROM Items WHERE Id = ?1";
    for (int i = 0; i < 200; ++i) {
        // A number in the select list stays: each text is a statement of its own.
        db->Run("SELECT " + std::to_string(i) + " FROM Items WHERE Id = 1");
        if (i % 10 == 0) {
            EXPECT_EQ(NameOf(*db, "SELECT Name FROM Items WHERE Id = " + std::to_string(i)),
                      "n" + std::to_string(i));
        }
    }
    EXPECT_TRUE(Prepared(*db, hot));
    EXPECT_GE(ShapesPrepared(*db), 60);
}

}  // namespace
