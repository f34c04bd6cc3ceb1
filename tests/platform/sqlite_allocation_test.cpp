// A result that cannot be held in memory: the statement ends the way every
// failed one does, so the same text runs again from its first row. This
// executable replaces the global allocator so that a test can make large
// allocations fail.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "ado/sqlite/sqlite_database.h"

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

}  // namespace
