// A result that cannot be held in memory: the statement ends the way every
// failed one does, so the same text runs again from its first row, whether it
// was read whole or on demand. This
// executable replaces the global allocator so that a test can make large
// allocations fail.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "ado/sqlite/sqlite_database.h"
#include "sqlite_fixture.h"

namespace {
std::size_t failFromSize = 0;  // 0: nothing fails
}  // namespace

void* operator new(std::size_t size) {
    if (failFromSize != 0 && size >= failFromSize) throw std::bad_alloc();
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// Arrays too: a sanitizer's own operator new[] would not come here by itself.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(SqliteAllocation, AResultThatCannotBeHeldLeavesTheTextReadyToRunAgain) {
    auto db = ado::sqlite::SqliteDatabase::OpenMemory("SQLite");
    db->Run("CREATE TABLE t (x INTEGER)");
    db->Run(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO t SELECT i FROM n");
    const std::string query = "SELECT x FROM t ORDER BY x";

    failFromSize = 64 * 1024;
    EXPECT_THROW(db->Run(query), std::bad_alloc);
    failFromSize = 0;

    const auto result = db->Run(query);
    ASSERT_EQ(result->rowCount, 20000u);
    EXPECT_EQ(result->ValueOf(0).lVal(), 1);
}

// The same when the rows are read on demand inside a request: the reader that
// moves on meets the failure, again on every later move, and the statement
// starts from its first row the next time instead of going on.
TEST(SqliteAllocation, ARowReadOnDemandThatCannotBeHeldFailsEveryLaterMove) {
    ovextest::TempDir dir;
    const std::string path = dir.File("rows.db");
    ovextest::WriteSqliteFile(path,
                              "CREATE TABLE t (x INTEGER);"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < 20000) INSERT INTO t SELECT i FROM n;");
    auto db = ado::sqlite::SqliteDatabase::OpenFile(path, true, "SQLite");
    const std::string query = "SELECT x FROM t ORDER BY x";
    const auto onDemand = ado::sqlite::SqliteDatabase::Rows::kOnDemand;

    db->BeginRequest();
    const auto partial = db->Run(query, nullptr, onDemand);
    ASSERT_NE(partial->feed, nullptr);
    failFromSize = 64 * 1024;
    EXPECT_THROW(partial->HasRow(19999), std::bad_alloc);
    failFromSize = 0;
    EXPECT_EQ(partial->feed, nullptr);
    EXPECT_THROW(partial->HasRow(19999), std::bad_alloc);
    EXPECT_TRUE(partial->HasRow(0));

    const auto again = db->Run(query, nullptr, onDemand);
    ASSERT_TRUE(again->HasRow(19999));
    EXPECT_FALSE(again->HasRow(20000));
    EXPECT_EQ(again->ValueOf(0).lVal(), 1);
    EXPECT_EQ(again->ValueOf(19999).lVal(), 20000);
    db->EndRequest();
}

}  // namespace
