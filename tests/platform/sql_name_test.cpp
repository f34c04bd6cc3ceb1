// Names read out of database files, quoted into statements: whatever a name
// holds, the statement makes a table of exactly that name and nothing else.
#include "ado/sql_name.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

// The sixth name is the telling one: put between quotes without doubling its own, it would end the
// CREATE, drop the sentinel table and open another statement, all of which sqlite3_exec would run.
const char* const kNames[] = {
    "plain",       "with space", "a\"b",
    "\"",          "\"\"",       "x\" (a); DROP TABLE sentinel; CREATE TABLE \"y",
    "[bracketed]", "Umsätze",    "trailing\"",
};

TEST(SqlName, QuotedNameMakesExactlyThatTable) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE sentinel (v)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        const std::string create = "CREATE TABLE " + ado::QuoteSqlName(name) + " (" +
                                   ado::QuoteSqlName(name) + " INTEGER)";
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, create.c_str(), nullptr, nullptr, &err), SQLITE_OK)
            << create << ": " << (err ? err : "");
        sqlite3_free(err);

        sqlite3_stmt* st = nullptr;
        // The comparison name = 'sentinel' sorts as 0 for the tested table and 1 for the sentinel,
        // so the tested name comes first however it is spelled.
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT name FROM sqlite_master WHERE type = 'table' "
                                     "ORDER BY name = 'sentinel', name",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        std::string tables;
        while (sqlite3_step(st) == SQLITE_ROW)
            tables += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "|";
        sqlite3_finalize(st);
        // Comparing the whole list catches a changed name, a lost sentinel and an extra table
        // alike; for the name plain it reads "plain|sentinel|".
        EXPECT_EQ(tables, std::string(name) + "|sentinel|");
        sqlite3_close(db);
    }
}

}  // namespace
