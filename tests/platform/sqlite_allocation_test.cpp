// A result that cannot be held in memory: the statement ends the way every
// failed one does, so the same text runs again from its first row, whether it
// was read whole or on demand; and a text whose first run runs out of memory
// anywhere runs again. This executable replaces the global allocator so that
// a test can make large allocations fail, or any one of them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "ado/sqlite/sqlite_database.h"
#include "sqlite_fixture.h"

namespace {
std::size_t failFromSize = 0;  // 0: nothing fails
// While positive, counts the allocations down: the one that brings it to 0 fails.
long allocationsUntilFailure = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (failFromSize != 0 && size >= failFromSize) throw std::bad_alloc();
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) throw std::bad_alloc();
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
// Out of line: inlined where a new expression's memory is released, the free
// would look to GCC like the wrong release of that memory.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// Arrays too: a sanitizer's own operator new[] would not come here by itself.
void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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

// Each allocation of a text's first run fails in turn, until one runs
// through: whatever that left in the connection's caches of texts and
// statements, the text and another of the same shape then run and answer.
TEST(SqliteAllocation, ATextWhoseFirstRunRanOutOfMemoryRunsAgain) {
    ovextest::TempDir dir;
    const std::string path = dir.File("rows.db");
    ovextest::WriteSqliteFile(path,
                              "CREATE TABLE t (x INTEGER, y TEXT);"
                              "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three');");
    const auto count = [](const std::shared_ptr<ado::detail::ResultSet>& result) {
        return result->rowCount;
    };
    bool ranThrough = false;
    for (long failAt = 1; !ranThrough; ++failAt) {
        auto db = ado::sqlite::SqliteDatabase::OpenFile(path, true, "SQLite");
        allocationsUntilFailure = failAt;
        try {
            db->Execute("SELECT y FROM t WHERE x > 1 AND y <> 'none'");
        } catch (...) {
        }
        ranThrough = allocationsUntilFailure > 0;
        allocationsUntilFailure = 0;
        EXPECT_EQ(count(db->Execute("SELECT y FROM t WHERE x > 1 AND y <> 'none'")), 2u)
            << "allocation " << failAt;
        EXPECT_EQ(count(db->Execute("SELECT y FROM t WHERE x > 2 AND y <> 'none'")), 1u)
            << "allocation " << failAt;
    }
}

}  // namespace
