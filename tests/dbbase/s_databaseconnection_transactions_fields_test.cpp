/*
 * Checks the transactions that S_DatabaseConnection runs as SQL statements, and its readers and
 * writers for single fields, against a SQLite file built anew for each test. Field tests fetch one
 * row by id and pass the recordset to the method under test; writers are followed by Update and a
 * new query, so the value compared comes from the table. Transaction tests either trace the
 * statements that were run or count rows with SQLite directly, outside the connection. Errors come
 * in two types, and which one a method throws is part of what is checked.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "com/com_error.h"
#include "s_databaseconnection.h"
#include "s_onedatetime.h"
#include "sqlite_fixture.h"

namespace {

// One database file with a table of values for the readers, a table of long
// byte values and texts for the writers, and a table for transactions.
class TransactionsAndFields : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("more.sqlite");
        // In vals, row 1 is all NULL, row 2 holds ordinary values, row 3 has a year of blanks, row
        // 4 holds values that must fail to convert, and row 5 has a full date with a NULL hour. In
        // blobs, row 1 starts as NULL and row 2 as a value of zero bytes, so both kinds of nothing
        // can be read.
        ovextest::WriteSqliteFile(path_, R"sql(
            CREATE TABLE vals (id INTEGER PRIMARY KEY, flag YESNO, num INTEGER, txt TEXT,
                               real_val REAL, y TEXT, m TEXT, d TEXT,
                               hh INTEGER, mi INTEGER, ss INTEGER);
            INSERT INTO vals VALUES (1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
            INSERT INTO vals VALUES (2, 1, 2, 'ABCDEF', 1.5, '2021', '3', '5', 14, 7, 9);
            INSERT INTO vals VALUES (3, 0, 0, 'AB', 0.25, '   ', '3', '5', 1, 2, 3);
            INSERT INTO vals VALUES (4, 1, -1, 'maybe', 1e300, '2021', '03', '05', -1, 0, 0);
            INSERT INTO vals VALUES (5, NULL, NULL, NULL, NULL, '2021', '3', '5', NULL, 7, 9);
            CREATE TABLE blobs (id INTEGER PRIMARY KEY, data BLOB, label TEXT);
            INSERT INTO blobs VALUES (1, NULL, 'x');
            INSERT INTO blobs VALUES (2, x'', 'y');
            CREATE TABLE log (id INTEGER);
        )sql");
    }

    // Selects every column, so one recordset serves any field name, including names that do not
    // exist. Each call runs a new query and therefore shows what the table holds at that moment.
    ado::_RecordsetPtr Row(const S_DatabaseConnection& db, const std::string& table, int id) {
        return db.ExecuteSql("SELECT * FROM " + table + " WHERE id = " + std::to_string(id));
    }

    // One value read with SQLite directly, so that no open connection is involved.
    std::string ReadDirectly(const char* sql) const {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr);
        std::string value;
        // Both a missing row and a NULL leave the result empty. The text belongs to the statement,
        // so it is copied into the string before sqlite3_finalize releases it.
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(raw);
        return value;
    }
    // A count query yields one row with a number even for an empty table, so stoi has digits to
    // convert. Only committed rows are counted, because the read uses its own connection.
    int LogRows() const { return std::stoi(ReadDirectly("SELECT count(*) FROM log")); }

    ovextest::TempDir dir_;
    std::string path_;
};

// Records the SQL texts a connection runs.
std::shared_ptr<std::vector<std::string>> TraceStatements(const S_DatabaseConnection& db) {
    // Ownership is shared with the callback stored in the connection. In the test below, the
    // returned pointer is destroyed before the connection, and the callback must still have a list
    // to write to if a statement runs after that.
    auto texts = std::make_shared<std::vector<std::string>>();
    db.GetConnection()->SetStatementTrace(
        [texts](const std::string& sql) { texts->push_back(sql); });
    return texts;
}

}  // namespace

TEST_F(TransactionsAndFields, SqlTransactionsCountLevelsAndRunTheirStatements) {
    S_DatabaseConnection db(path_.c_str(), false);
    auto texts = TraceStatements(db);

    // Nothing open: commit and rollback run no statement.
    db.CommitSqlTransaction();
    db.RollbackSqlTransaction();
    EXPECT_TRUE(texts->empty());

    // Statement transactions nest: two begins, then each level is closed by
    // exactly one statement, and nothing runs once the count is back at 0.
    db.BeginSqlTransaction();
    db.BeginSqlTransaction();
    // Drops the two begin statements, so the comparison below covers the closing statements alone.
    texts->clear();
    // Three commits meet two open levels. The first two each run a statement, while the third and
    // the rollback after it find a count of 0, so exactly two texts are recorded.
    for (int i = 0; i < 3; ++i) db.CommitSqlTransaction();
    db.RollbackSqlTransaction();
    EXPECT_EQ(*texts, std::vector<std::string>(2, "COMMIT TRANSACTION"));

    texts->clear();
    db.BeginSqlTransaction();
    db.RollbackSqlTransaction();
    // The level is already closed, so this call must add no second ROLLBACK to the trace.
    db.RollbackSqlTransaction();
    const std::vector<std::string> expected = {"BEGIN TRANSACTION", "ROLLBACK TRANSACTION"};
    EXPECT_EQ(*texts, expected);
}

TEST_F(TransactionsAndFields, SqlTransactionCommitKeepsAndRollbackDropsWork) {
    {
        S_DatabaseConnection db(path_.c_str(), false);
        db.BeginSqlTransaction();
        db.ExecuteSql("INSERT INTO log VALUES (1)");
        db.CommitSqlTransaction();
        db.BeginSqlTransaction();
        db.ExecuteSql("INSERT INTO log VALUES (2)");
        db.RollbackSqlTransaction();
    }
    // The inner block has destroyed the connection by now. Row 1 was committed and row 2 rolled
    // back, which leaves one.
    EXPECT_EQ(LogRows(), 1);
}

TEST_F(TransactionsAndFields, DestroyingTheConnectionRollsBackOpenLevels) {
    {
        S_DatabaseConnection db(path_.c_str(), false);
        db.BeginSqlTransaction();
        db.ExecuteSql("INSERT INTO log VALUES (1)");
    }
    // The level was never committed, so the destructor has to roll it back before the connection
    // goes away.
    EXPECT_EQ(LogRows(), 0);

    // A copy counts only its own levels: destroying it leaves the owner's work
    // in place and the connection usable.
    S_DatabaseConnection owner(path_.c_str(), false);
    owner.BeginSqlTransaction();
    owner.ExecuteSql("INSERT INTO log VALUES (2)");
    { S_DatabaseConnection copy(owner); }
    owner.CommitSqlTransaction();
    // The one row is the owner's, since the insert from the first block was rolled back. Had the
    // copy's destructor ended the transaction, this row would be missing.
    EXPECT_EQ(LogRows(), 1);
}

TEST_F(TransactionsAndFields, FailedTransactionStatementLeavesTheCountAlone) {
    S_DatabaseConnection owner(path_.c_str(), false);
    S_DatabaseConnection copy(owner);
    // Closes the connection that both objects share, which makes the next statement through the
    // copy fail.
    owner.GetConnection()->Close();
    // The level may be counted only after the statement has succeeded. Otherwise the commit below
    // would see a count of 1 and run on the closed connection.
    EXPECT_THROW(copy.BeginSqlTransaction(), com::_com_error);
    // Nothing was counted, so commit runs no statement on the closed connection.
    EXPECT_NO_THROW(copy.CommitSqlTransaction());
}

TEST_F(TransactionsAndFields, BoolAndFloatReaders) {
    S_DatabaseConnection db(path_.c_str(), true);
    struct Case {
        int id;
        const char* field;
        bool asBool;
        float asFloat;
    };
    // NULL reads as false or as -99999, so a float reader's caller has to treat that number as no
    // value. The stored 1 in the YESNO column gives -1 as a float, while the plain number 2 stays
    // 2; any nonzero number, even 0.25, is true.
    static const Case cases[] = {
        {1, "flag", false, -99999.0f},  // NULL
        {1, "real_val", false, -99999.0f},
        {2, "flag", true, -1.0f},  // yes reads as -1 when converted to a number
        {2, "num", true, 2.0f},    // 2 is true once converted
        {2, "real_val", true, 1.5f},
        {3, "flag", false, 0.0f},
        {3, "real_val", true, 0.25f},
        {3, "NUM", false, 0.0f},  // names ignore case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.field);
        ado::_RecordsetPtr rs = Row(db, "vals", c.id);
        EXPECT_EQ(db.GetBoolField(rs, c.field), c.asBool);
        // Exact comparison works here because every expected value, such as 1.5 or 0.25, can be
        // represented exactly as a float.
        EXPECT_EQ(db.GetFloatField(rs, c.field), c.asFloat);
    }

    ado::_RecordsetPtr rs = Row(db, "vals", 4);
    // A value that exists but cannot be converted raises the data-access error, whereas an unknown
    // field name raises an S_SpaceException that names the field.
    EXPECT_THROW(db.GetBoolField(rs, "txt"), com::_com_error);        // "maybe"
    EXPECT_THROW(db.GetFloatField(rs, "real_val"), com::_com_error);  // 1e300 overflows
    try {
        db.GetFloatField(rs, "nope");
        ADD_FAILURE() << "unknown field read";
    } catch (const S_SpaceException& e) {
        EXPECT_EQ(e.GetMessageText(), "Error determining status of field 'nope' from the database");
    }
    EXPECT_THROW(db.GetBoolField(rs, "nope"), S_SpaceException);
}

TEST_F(TransactionsAndFields, CopyStringFieldCutsToTheBuffer) {
    S_DatabaseConnection db(path_.c_str(), true);
    struct Case {
        int id;
        std::int32_t size;
        const char* expected;
    };
    // The size includes the terminator: size 4 keeps three characters of ABCDEF, size 7 just fits
    // all six, and size 1 leaves room for the terminator only. A NULL field gives an empty string.
    static const Case cases[] = {
        {2, 4, "ABC"}, {2, 7, "ABCDEF"}, {2, 32, "ABCDEF"}, {2, 1, ""}, {3, 4, "AB"}, {1, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " size " + std::to_string(c.size));
        char buffer[40];
        // Filling with a known letter makes a stray write visible. The largest size is 32, so the
        // byte checked just past it still lies inside the 40-byte array.
        std::memset(buffer, 'Z', sizeof buffer);
        db.CopyStringField(Row(db, "vals", c.id), "txt", buffer, c.size);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.size], 'Z');  // nothing written past the buffer
    }
}

TEST_F(TransactionsAndFields, DateTextAndDateTimeReaders) {
    S_DatabaseConnection db(path_.c_str(), true);
    struct Case {
        int id;
        const char* dateText;
        const char* dateTime;
        bool isNull;
    };
    // Month 3 and day 5 are padded to 03 and 05, and minute 7 to 07. A year that is NULL or only
    // blanks gives the all-zero text, and then the date and the time both count as null, even
    // though row 3 has a valid hour, minute and second.
    static const Case cases[] = {
        {1, "0000-00-00", "0000-00-00 00:00:00", true},  // NULL year
        {2, "2021-03-05", "2021-03-05 14:07:09", false},
        {3, "0000-00-00", "0000-00-00 00:00:00", true},  // blank year
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ado::_RecordsetPtr rs = Row(db, "vals", c.id);
        EXPECT_EQ(db.GetDateFieldsText(rs, "y", "m", "d"), c.dateText);
        const S_OneDateTime value = db.GetDateTimeFields(rs, "y", "m", "d", "hh", "mi", "ss");
        EXPECT_EQ(value.GetText(), c.dateTime);
        EXPECT_EQ(value.IsNull(), c.isNull);
        EXPECT_EQ(value.IsTimeNull(), c.isNull);
    }

    // An empty year reads none of the other five fields, so their names do not matter.
    const S_OneDateTime none =
        db.GetDateTimeFields(Row(db, "vals", 3), "y", "a", "b", "c", "d", "e");
    EXPECT_TRUE(none.IsNull());

    // A NULL hour reads as all bits set, of which the two-digit text keeps 95;
    // a negative one fails.
    const S_OneDateTime nullHour =
        db.GetDateTimeFields(Row(db, "vals", 5), "y", "m", "d", "hh", "mi", "ss");
    // All 32 bits set is 4294967295, whose last two digits are 95. The literal puts the month
    // first, unlike the year-first text above.
    EXPECT_EQ(nullHour.GetSqlLiteral(), "#03/05/2021 95:07:09#");
    try {
        // Row 4 stores -1 itself, so a NULL hour and a real -1 are told apart: the first passes
        // through, the second is an error that names the field.
        db.GetDateTimeFields(Row(db, "vals", 4), "y", "m", "d", "hh", "mi", "ss");
        ADD_FAILURE() << "negative hour read";
    } catch (const S_SpaceException& e) {
        EXPECT_EQ(e.GetMessageText(), "Error retrieving contents of field 'hh' from the database");
    }
}

TEST_F(TransactionsAndFields, BlobValuesRoundTrip) {
    std::vector<std::uint8_t> mebibyte(1 << 20);
    for (std::size_t i = 0; i < mebibyte.size(); ++i) {
        // Multiplying by 7 runs through all 256 byte values in each block of 256, and i / 256
        // shifts the next block by one: index 0 gives 0 and index 256 gives 1. Neighbouring blocks
        // therefore differ, so a dropped or repeated piece shows up in the comparison.
        mebibyte[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
    }
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Each case overwrites the same row, and the 1 MiB case must stay last because the length
    // check after the loop expects its 1048576 bytes.
    const Case cases[] = {
        {"empty", {}},
        {"0, 1, 255", {0, 1, 255}},
        {"1 MiB", mebibyte},
    };
    S_DatabaseConnection db(path_.c_str(), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ado::_RecordsetPtr rs = Row(db, "blobs", 1);
        db.SetBlobField(rs, "data", c.bytes);
        rs->Update();
        // Reads through a new query rather than the edited recordset, so the bytes must have
        // reached the table.
        EXPECT_EQ(db.GetBlobField(Row(db, "blobs", 1), "data"), c.bytes);
        if (c.bytes.size() == 3) {
            // The hex text comes from SQLite itself and shows that the stored bytes are right, not
            // merely that the writer and the reader agree. It also covers a zero byte at the
            // start, which must not end the value.
            EXPECT_EQ(ReadDirectly("SELECT hex(data) FROM blobs WHERE id = 1"), "0001FF");
        }
    }
    EXPECT_EQ(ReadDirectly("SELECT length(data) FROM blobs WHERE id = 1"), "1048576");
    // NULL and a stored value of 0 bytes read as nothing.
    EXPECT_TRUE(db.GetBlobField(Row(db, "blobs", 2), "data").empty());
    EXPECT_TRUE(db.GetBlobField(Row(db, "vals", 1), "txt").empty());
}

TEST_F(TransactionsAndFields, BlobFieldErrors) {
    S_DatabaseConnection db(path_.c_str(), false);
    ado::_RecordsetPtr rs = Row(db, "blobs", 1);
    // Reading lets the data-access error through, while both writing methods below wrap it in an
    // S_SpaceException with the field name as context.
    EXPECT_THROW(db.GetBlobField(rs, "nope"), com::_com_error);
    try {
        db.SetBlobField(rs, "nope", {1, 2});
        ADD_FAILURE() << "unknown field written";
    } catch (const S_SpaceException& e) {
        const std::string text = e.GetMessageText();
        // Only the fixed parts of the message are checked; the source, the code and the
        // description between them come from the data-access layer.
        EXPECT_NE(text.find(": Error "), std::string::npos) << text;
        EXPECT_NE(text.find(" CONTEXT: 'nope'"), std::string::npos) << text;
        EXPECT_FALSE(e.IsWarning());
    }
    try {
        db.AppendBlobChunk(rs, "nope", com::_variant_t::FromBytes({1}));
        ADD_FAILURE() << "unknown field appended";
    } catch (const S_SpaceException& e) {
        EXPECT_NE(e.GetMessageText().find(" CONTEXT: 'nope'"), std::string::npos);
    }
}

TEST_F(TransactionsAndFields, SetStringFieldWritesTextEmptyTextOrNothing) {
    struct Case {
        const char* text;
        bool clearWhenEmpty;
        bool readsNull;
        const char* readBack;
    };
    // The clear flag matters only for empty text: with it the field becomes NULL, without it an
    // empty string is stored.
    static const Case cases[] = {
        {"hello", false, false, "hello"},
        {"hello", true, false, "hello"},
        {"", false, false, ""},
        {"", true, true, ""},
    };
    S_DatabaseConnection db(path_.c_str(), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' clear=" + (c.clearWhenEmpty ? "yes" : "no"));
        ado::_RecordsetPtr rs = Row(db, "blobs", 2);
        db.SetStringField(rs, "label", c.text, c.clearWhenEmpty);
        rs->Update();
        ado::_RecordsetPtr after = Row(db, "blobs", 2);
        // The null test is needed because GetStringField returns an empty string for NULL as well
        // as for stored empty text, so the last two cases would otherwise look alike.
        EXPECT_EQ(db.IsFieldNull(after, "label"), c.readsNull);
        EXPECT_EQ(db.GetStringField(after, "label"), c.readBack);
    }
    // Unlike SetBlobField, this writer does not wrap the error for an unknown field.
    EXPECT_THROW(db.SetStringField(Row(db, "blobs", 2), "nope", "x", false), com::_com_error);
}
