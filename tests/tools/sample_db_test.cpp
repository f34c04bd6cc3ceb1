// The sample database that the build makes from data/sample-limits: every CSV
// row arrives, values keep their declared kinds, the engine's queries find
// their indexes, and a faulty CSV stops the generator instead of leaving a
// half-filled file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "sqlite_fixture.h"

namespace {

// Both roots are macros that the build must define. The database and the generator are read from
// the build tree and the CSV files from the source tree, so the build has to have made the sample
// database before these tests run.
const std::string kSampleDb =
    std::string(OVEX_BINARY_DIR) + "/share/OvexLimitsDbAccessLib/sample-limits.sqlite";
const std::string kCsvDir = std::string(OVEX_SOURCE_DIR) + "/data/sample-limits";
const std::string kGenerator = std::string(OVEX_BINARY_DIR) + "/data/make_sample_db";

class SampleDb : public ::testing::Test {
  protected:
    void SetUp() override {
        // Opened without the create flag, so a missing file fails here instead of becoming an
        // empty database. A fatal failure in SetUp makes gtest skip the test body, but TearDown
        // still runs.
        ASSERT_EQ(sqlite3_open_v2(kSampleDb.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK)
            << kSampleDb;
    }
    // Also reached after a failed open, because SQLite usually hands back a handle even then.
    // Closing a null handle does nothing.
    void TearDown() override { sqlite3_close(db_); }

    // All rows of a query, each row's columns joined with '|'.
    std::string Query(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
        std::string out;
        // After a failed prepare stmt is null, so the loop is skipped and the result is an empty
        // string. The failure itself is already recorded by the expectation above.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            if (!out.empty()) out += "\n";
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // SQLite returns a null pointer for SQL NULL, shown here as the word NULL. A
                // stored text 'NULL' would look the same, so tests that care ask for typeof.
                const unsigned char* text = sqlite3_column_text(stmt, c);
                out += (c ? "|" : "") +
                       std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
        }
        // Must come before TearDown, since sqlite3_close refuses to close a connection that still
        // has open statements. Finalizing a null statement is harmless.
        sqlite3_finalize(stmt);
        return out;
    }

    sqlite3* db_ = nullptr;
};

int CsvDataLines(const std::string& table) {
    std::ifstream in(kCsvDir + "/" + table + ".csv");
    std::string line;
    // Starting at -1 cancels the header: a header and three rows count -1, 0, 1, 2, 3. A file that
    // cannot be opened gives -1, which no COUNT(*) can equal.
    int lines = -1;  // the header
    while (std::getline(in, line)) {
        // Blank lines are not rows. The count relies on one row per line, so a quoted field with a
        // line break in it would be counted twice.
        if (!line.empty()) ++lines;
    }
    return lines;
}

TEST_F(SampleDb, HoldsEveryCsvRow) {
    for (const char* table :
         {"RF_OVEX_MASK", "OVEX_TIME", "OVEX_SPECIAL_CASES", "RF_SERVICE_CLASS"}) {
        EXPECT_EQ(Query(std::string("SELECT COUNT(*) FROM ") + table),
                  std::to_string(CsvDataLines(table)))
            << table;
    }
}

TEST_F(SampleDb, ValuesKeepTheirDeclaredKinds) {
    // Dates are canonical text; empty CSV fields are NULL; a region of digits stays text.
    EXPECT_EQ(Query("SELECT typeof(VALID_FROM), VALID_FROM, typeof(VALID_TO) FROM RF_OVEX_MASK "
                    "WHERE MASK_ID = 82"),
              "text|2005-12-31|null");
    // typeof gives the storage class of the stored value, not the column's declared type, so this
    // shows what the generator really wrote.
    EXPECT_EQ(Query("SELECT typeof(RR_REGION), RR_REGION, typeof(MASK_ID), typeof(FREQ_MIN), "
                    "typeof(RF_DIAM) FROM RF_OVEX_MASK WHERE MASK_ID = 61"),
              "text|123|integer|real|null");
    // The pattern checks only the shape, four, two and two digits. Missing dates are left out
    // because NULL is a permitted value.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM RF_OVEX_MASK WHERE VALID_FROM IS NOT NULL AND "
                    "VALID_FROM NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'"),
              "0");
}

TEST_F(SampleDb, EngineQueriesUseIndexes) {
    const struct {
        const char* query;
        const char* index;
    } cases[] = {
        {"SELECT * FROM RF_OVEX_MASK WHERE FREQ_MIN <= 10968 AND FREQ_MAX >= 10932 AND "
         "RR_SERVICE = 'FSS' AND LINK_DIRECTION = 'down'",
         "RF_OVEX_MASK_SELECTION"},
        {"SELECT * FROM OVEX_TIME WHERE MASK_ID = 1 ORDER BY MASK_STEP", "OVEX_TIME_STEPS"},
        {"SELECT * FROM OVEX_SPECIAL_CASES WHERE MASK_ID = 75 ORDER BY MASK_STEP",
         "OVEX_SPECIAL_CASES_STEPS"},
    };
    for (const auto& c : cases) {
        // A plan step that uses an index names it in its text, while a full scan names only the
        // table. Only the index name is looked for, so the test does not depend on the rest of the
        // wording.
        EXPECT_NE(Query(std::string("EXPLAIN QUERY PLAN ") + c.query).find(c.index),
                  std::string::npos)
            << c.query;
    }
}

TEST(SampleDbGenerator, RejectsFaultyCsvAndLeavesNoFile) {
    const struct {
        const char* row;
        const char* why;
    } cases[] = {
        {"1,2024-02-30,x", "no such day"},
        {"1,15/01/2024,x", "date not in YYYY-MM-DD"},
        {"1.5,2024-01-15,x", "integer with a fraction"},
        {"1,2024-01-15", "missing field"},
    };
    for (const auto& c : cases) {
        // Each case gets a directory of its own, so one case's output cannot be mistaken for
        // another's.
        ovextest::TempDir dir;
        // The stream is a temporary that is destroyed at the end of the statement, which flushes
        // and closes the file before the generator reads it.
        std::ofstream(dir.File("schema.sql"))
            << "CREATE TABLE T (ID INTEGER, DAY DATE, NAME TEXT);";
        std::ofstream(dir.File("T.csv")) << "ID,DAY,NAME\n" << c.row << "\n";
        const std::string out = dir.File("out.sqlite");
        // The arguments are the schema, the directory with the CSV files and the output file.
        // Error output is dropped because failure is expected here.
        const std::string command = kGenerator + " " + dir.File("schema.sql") + " " +
                                    dir.path().string() + " " + out + " 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0) << c.why;
        EXPECT_FALSE(std::ifstream(out).good()) << c.why;
    }
}

TEST(SampleDbGenerator, TakesTableAndColumnNamesWithQuotes) {
    ovextest::TempDir dir;
    std::ofstream(dir.File("schema.sql"))
        << "CREATE TABLE \"T\"\"x\" (\"A\"\"B\" INTEGER, C TEXT);";
    // In SQL a doubled quote inside a quoted name stands for one, so the table is T"x and its
    // first column A"B. The file name and the header carry the names in that plain form.
    std::ofstream(dir.File("T\"x.csv")) << "A\"B,C\n7,seven\n";
    const std::string out = dir.File("out.sqlite");
    const std::string command =
        kGenerator + " " + dir.File("schema.sql") + " " + dir.path().string() + " " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT \"A\"\"B\", C FROM \"T\"\"x\"", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 7);
    // The text belongs to the statement and is valid only until it is stepped, reset or finalized,
    // so it is compared first.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), "seven");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

}  // namespace
