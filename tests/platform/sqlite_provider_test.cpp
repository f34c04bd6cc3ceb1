// The SQLite provider: open errors, the read-only guarantee, error mapping,
// value kinds, transactions and one statement per call.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ado/ado.h"
#include "ado/connection_text.h"
#include "ado/sqlite/sqlite_database.h"
#include "com_failure.h"
#include "sqlite_fixture.h"

namespace {

using ado::_RecordsetPtr;

// The tests count on these two rows, on the key and the NOT NULL column to provoke constraint
// failures, and on the price 1.5 of item 1 being a real.
const char* const kSchema =
    "CREATE TABLE Items (Id INTEGER PRIMARY KEY, Name TEXT NOT NULL, Price REAL);"
    "INSERT INTO Items VALUES (1, 'one', 1.5);"
    "INSERT INTO Items VALUES (2, 'two', NULL);";

// The path goes through FormatPair instead of being appended as it is, because a path may itself
// hold the characters that separate the pairs of a connection text.
std::string TextFor(const std::string& path) {
    return "Provider=SQLite;" + ado::ConnectionText::FormatPair("Data Source", path);
}

// Returns an owned connection, so a chained call such as Open(...)->Execute(...) keeps it alive
// until the whole expression has been evaluated.
std::unique_ptr<ado::Connection> Open(const std::string& path, ado::ConnectModeEnum mode) {
    auto conn = std::make_unique<ado::Connection>();
    // The mode has to be set before Open to take part in it; adModeUnknown leaves the connection
    // at its own default, so that this can be tested too.
    if (mode != ado::adModeUnknown) conn->PutMode(mode);
    conn->Open(TextFor(path), "", "", 0);
    return conn;
}

using Failure = ovextest::ComFailure;
using ovextest::CatchComError;

// The stream is closed when the function returns, so the bytes have left its buffer before a test
// opens the file.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Stream buffer iterators copy the bytes without skipping white space, which the comparison before
// and after needs.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A set, because the order in which a directory is iterated is unspecified and two listings must
// compare equal whatever it was.
std::set<std::string> Listing(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The file kinds differ in where opening stops: no file, something that is not a regular file,
// contents that are no database, and a path SQLite cannot take. In each case the description must
// name the path.
TEST(SqliteOpen, FailsWithTheFileNamedForMissingEmptyAndForeignFiles) {
    ovextest::TempDir dir;
    const std::string missing = dir.File("missing.db");
    const std::string empty = dir.File("empty.db");
    const std::string text = dir.File("notes.db");
    const std::string fakeHeader = dir.File("fake.db");
    WriteBytes(empty, "");
    WriteBytes(text, "these are not the bytes of a database, not at all");
    // The length 16 is given because the signature ends in a NUL that a plain conversion would
    // drop. The file therefore starts like a real database, and only the 2000 bytes after the
    // signature give it away.
    WriteBytes(fakeHeader, std::string("SQLite format 3\0", 16) + std::string(2000, '\x7f'));
    // A FIFO would hold an open or a read for good: nobody writes to it.
    const std::string fifo = dir.File("pipe.sqlite");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A database whose full path is longer than SQLite takes.
    std::string deep = dir.path().string();
    while (deep.size() < 520) deep += "/" + std::string(100, 'd');
    // Each round of the loop above adds 101 characters and the loop stops at 520 or more, so the
    // folder alone is past the 504 in the expected message: a temporary path of 30 characters
    // grows to 535 in five rounds. Splitting it into folders of 100 characters keeps each single
    // name short enough for usual file systems.
    std::filesystem::create_directories(deep);
    const std::string tooLong = deep + "/limits.sqlite";
    // The database is written under a short name and then moved, since SQLite could not create it
    // at a path it refuses to open.
    ovextest::WriteSqliteFile(dir.File("short.sqlite"), kSchema);
    std::filesystem::rename(dir.File("short.sqlite"), tooLong);
    struct Case {
        std::string path, description;
    };
    const Case cases[] = {
        {missing, "Could not find file '" + missing + "'."},
        {dir.path().string(),
         "Could not open file '" + dir.path().string() + "': not a regular file."},
        {empty, "Unrecognized database format '" + empty + "'."},
        {text, "Unrecognized database format '" + text + "'."},
        {fakeHeader, "Unrecognized database format '" + fakeHeader + "'."},
        {fifo, "Could not open file '" + fifo + "': not a regular file."},
        {tooLong, "Could not open file '" + tooLong + "': the path is too long (" +
                      std::to_string(tooLong.size()) +
                      " characters with its folders; SQLite opens 504 at most)."},
    };
    for (const Case& c : cases) {
        // The default mode is tried as well as the read mode, so that the errors do not depend on
        // how the file was to be opened.
        for (ado::ConnectModeEnum mode : {ado::adModeRead, ado::adModeUnknown}) {
            const Failure f = CatchComError([&] { Open(c.path, mode); });
            EXPECT_EQ(f.hr, com::E_FAIL) << c.path;
            EXPECT_EQ(f.description, c.description) << c.path;
            EXPECT_EQ(f.source, "SQLite") << c.path;
        }
    }
    // Opening never creates the file it was asked for.
    EXPECT_FALSE(std::filesystem::exists(missing));
    // SQLite itself takes a file of zero bytes for a new database; the provider refuses it, and
    // the default mode must not have written a header into it either.
    EXPECT_EQ(ReadBytes(empty), "");
}

TEST(SqliteOpen, ALockedFileFailsWithSqlitesOwnText) {
    ovextest::TempDir dir;
    const std::string path = dir.File("locked.db");
    ovextest::WriteSqliteFile(path, kSchema);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    // In SQLite's rollback-journal mode an exclusive transaction keeps other connections from
    // reading as well, so even an open in read mode meets the lock.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; UPDATE Items SET Price = 2 WHERE Id = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The failure is held in f, so the lock can be released and the holder closed before anything
    // is checked.
    const Failure f = CatchComError([&] { Open(path, ado::adModeRead); });
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(f.hr, com::E_FAIL);
    // The file is a proper database, so the message must be SQLite's own and not the provider's
    // text for an unrecognized format.
    EXPECT_EQ(f.description, "database is locked");
}

TEST(SqliteOpen, APathHoldingSeparatorsOrAUriPrefixOpensExactlyThatFile) {
    ovextest::TempDir dir;
    // Written into a connection text without quoting, this name would end at the semicolon and the
    // rest would be read as a second Provider setting.
    const std::string odd = dir.File("a;Provider=x.mdb");
    ovextest::WriteSqliteFile(odd, kSchema);
    auto conn = Open(odd, ado::adModeRead);
    EXPECT_EQ(conn->Execute("SELECT Name FROM Items WHERE Id = 2", nullptr, ado::adCmdText)
                  ->GetFields()
                  ->GetItem("Name")
                  ->GetValue()
                  .bstrVal(),
              "two");

    // A relative name that looks like a URI is still a file name.
    const std::string cwd = std::filesystem::current_path().string();
    // The current directory belongs to the whole process. It is put back before the check below,
    // and CatchComError keeps a COM failure in between from skipping that step.
    std::filesystem::current_path(dir.path());
    // The leading "./" keeps the writing side from seeing a name that begins with "file:", so the
    // file gets exactly this name whether or not URI names are taken.
    ovextest::WriteSqliteFile("./file:uri.db", kSchema);
    const Failure f = CatchComError([&] {
        auto uri = Open("file:uri.db", ado::adModeRead);
        // Reading from Items shows that the file written above was opened; a successful open alone
        // would not tell which one it was.
        uri->Execute("SELECT Id FROM Items", nullptr, ado::adCmdText);
    });
    std::filesystem::current_path(cwd);
    EXPECT_EQ(f.hr, com::S_OK) << f.description;
}

TEST(SqliteReadOnly, RefusesEveryWriteAndLeavesTheFolderAndFileUntouched) {
    ovextest::TempDir dir;
    const std::string path = dir.File("limits.db");
    ovextest::WriteSqliteFile(path, kSchema);
    const std::string other = dir.File("other.db");
    // Let a coarse file clock move on, so that a write would show in the mtime.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Three traces are kept because each shows something the others miss: the listing shows side
    // files such as a journal, the bytes show changed contents, and the time shows a rewrite with
    // equal contents.
    const std::set<std::string> before = Listing(dir.path());
    const std::string bytes = ReadBytes(path);
    const auto mtime = std::filesystem::last_write_time(path);

    {
        // The connection lives in a block of its own, so closing it is also covered by the
        // comparisons that follow.
        auto conn = Open(path, ado::adModeRead);
        // Not all of these would change a row of the file: a temporary table, an attached
        // database, a journal mode and an extension are refused as well.
        const char* refused[] = {
            "INSERT INTO Items VALUES (3, 'three', 3)",
            "UPDATE Items SET Price = 9",
            "DELETE FROM Items",
            "CREATE TABLE T (a INTEGER)",
            "CREATE TEMP TABLE T (a INTEGER)",
            "DROP TABLE Items",
            "ALTER TABLE Items ADD COLUMN X TEXT",
            "CREATE INDEX IX ON Items (Name)",
            "ATTACH DATABASE 'other.db' AS other",
            "PRAGMA journal_mode = WAL",
            "SELECT load_extension('libnothing')",
        };
        for (const char* sql : refused) {
            const Failure f = CatchComError([&] { conn->Execute(sql, nullptr, ado::adCmdText); });
            // Only failure is asked for here, because the statements are refused for different
            // reasons; the code of a plain write is pinned down in the next test.
            EXPECT_TRUE(com::FAILED(f.hr)) << sql;
            EXPECT_EQ(f.source, "SQLite") << sql << ": " << f.description;
        }
        // A transaction that only reads must still work on a read-only connection, and after all
        // the refusals above, none of which may leave the connection unusable.
        conn->BeginTrans();
        _RecordsetPtr rs = conn->Execute("SELECT Id, Name FROM Items", nullptr, ado::adCmdText);
        int rows = 0;
        for (; !rs->GetEOF(); rs->MoveNext()) ++rows;
        EXPECT_EQ(rows, 2);
        conn->CommitTrans();
        conn->Close();
    }
    EXPECT_EQ(Listing(dir.path()), before);
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(path), mtime);
}

TEST(SqliteReadOnly, AWriteIsReportedAsPermissionDenied) {
    ovextest::TempDir dir;
    const std::string path = dir.File("limits.db");
    ovextest::WriteSqliteFile(path, kSchema);
    auto conn = Open(path, ado::adModeRead);
    const Failure f =
        CatchComError([&] { conn->Execute("DELETE FROM Items", nullptr, ado::adCmdText); });
    EXPECT_EQ(f.hr, com::DB_SEC_E_PERMISSIONDENIED);
    // Only a part of the text is compared, so the rest of the wording can change without breaking
    // the test.
    EXPECT_NE(f.description.find("read-only"), std::string::npos) << f.description;
}

TEST(SqliteErrors, MapToResultCodesAndKeepSqlitesMessage) {
    ovextest::TempDir dir;
    const std::string path = dir.File("limits.db");
    ovextest::WriteSqliteFile(path, kSchema);
    // Opened for writing, so that the two INSERTs reach the constraints instead of being refused
    // as writes.
    auto conn = Open(path, ado::adModeReadWrite);
    struct Case {
        const char* sql;
        com::HRESULT hr;
        const char* message;  // part of the description
    };
    // SQLite reports a syntax error, a missing table and a missing column under the same general
    // error code, so telling them apart here takes more than that code. The last INSERT names only
    // Id, which leaves Name NULL and breaks its NOT NULL rule.
    static const Case kCases[] = {
        {"SELEC Id FROM Items", com::DB_E_ERRORSINCOMMAND, "syntax error"},
        {"SELECT Id FROM", com::DB_E_ERRORSINCOMMAND, ""},
        {"SELECT * FROM Nowhere", com::DB_E_NOTABLE, "no such table: Nowhere"},
        {"SELECT Missing FROM Items", com::DB_E_BADCOLUMNID, "no such column: Missing"},
        {"SELECT NoSuchFunction(Id) FROM Items", com::DB_E_ERRORSINCOMMAND, "no such function"},
        {"SELECT Id FROM Items; SELECT Name FROM Items", com::DB_E_ERRORSINCOMMAND, ""},
        {"INSERT INTO Items VALUES (1, 'again', 0)", com::DB_E_INTEGRITYVIOLATION,
         "UNIQUE constraint failed"},
        {"INSERT INTO Items (Id) VALUES (5)", com::DB_E_INTEGRITYVIOLATION,
         "NOT NULL constraint failed"},
    };
    for (const Case& c : kCases) {
        const Failure f = CatchComError([&] { conn->Execute(c.sql, nullptr, ado::adCmdText); });
        EXPECT_EQ(f.hr, c.hr) << c.sql << ": " << f.description;
        EXPECT_NE(f.description.find(c.message), std::string::npos)
            << c.sql << ": " << f.description;
        EXPECT_FALSE(f.source.empty()) << c.sql;
    }
    // The refused second statement did not run either.
    EXPECT_EQ(conn->Execute("SELECT COUNT(*) AS N FROM Items", nullptr, ado::adCmdText)
                  ->ValueAt(0)
                  .lVal(),
              2);
}

TEST(SqliteValues, StoredValuesComeBackInTheKindOfTheirDeclaredType) {
    ovextest::TempDir dir;
    const std::string path = dir.File("kinds.db");
    ovextest::WriteSqliteFile(
        path,
        "CREATE TABLE K (Small INTEGER, Big INTEGER, Real REAL, Txt TEXT, Bin BLOB, Absent TEXT,"
        " Stamp DATETIME, Day DATE, BadDay DATE, Flag BOOLEAN, Bit BIT, YesNo YESNO, Money "
        "CURRENCY, Short SMALLINT, Tiny TINYINT, Single SINGLE, Exact DECIMAL TEXT, Rounded "
        "NUMERIC);"
        "INSERT INTO K VALUES (42, 1099511627776, 2.5, 'text', x'00FF', NULL,"
        " '2021-03-05 14:07:09', '1899-12-29', 'soon', 1, 0, -1, 12.5, 7, 200, 0.25, "
        "'123.4500', '2.50');");
    auto conn = Open(path, ado::adModeRead);
    // The added expression has no declared type, so the kind of Two can only come from its value.
    _RecordsetPtr rs = conn->Execute("SELECT *, 1 + 1 AS Two FROM K", nullptr, ado::adCmdText);
    struct Case {
        const char* column;
        com::VARTYPE vt;
        const char* text;  // ToString of the value; null when it has none
    };
    // The value decides where the declared kind cannot hold it: 1099511627776 is 2 to the power 40
    // and needs 64 bits, and 'soon' stays text in a DATE column. YesNo holds -1 and reads as True.
    // "DECIMAL TEXT" has text affinity in SQLite, so 123.4500 keeps its zeros, while NUMERIC
    // stores '2.50' as a number and gives 2.5. The day 1899-12-29 lies one before the zero day of
    // the date type.
    static const Case kCases[] = {
        {"Small", com::VT_I4, "42"},
        {"Big", com::VT_I8, "1099511627776"},
        {"Real", com::VT_R8, "2.5"},
        {"Txt", com::VT_BSTR, "text"},
        {"Bin", com::VT_ARRAY | com::VT_UI1, nullptr},
        {"Absent", com::VT_NULL, nullptr},
        {"Stamp", com::VT_DATE, "2021-03-05 14:07:09"},
        {"Day", com::VT_DATE, "1899-12-29"},
        {"BadDay", com::VT_BSTR, "soon"},
        {"Flag", com::VT_BOOL, "True"},
        {"Bit", com::VT_BOOL, "False"},
        {"YesNo", com::VT_BOOL, "True"},
        {"Money", com::VT_CY, "12.5"},
        {"Short", com::VT_I2, "7"},
        {"Tiny", com::VT_UI1, "200"},
        {"Single", com::VT_R4, "0.25"},
        {"Exact", com::VT_DECIMAL, "123.4500"},
        {"Rounded", com::VT_DECIMAL, "2.5"},
        {"Two", com::VT_I4, "2"},
    };
    ado::FieldsPtr fields = rs->GetFields();
    for (const Case& c : kCases) {
        const com::_variant_t value = fields->GetItem(c.column)->GetValue();
        EXPECT_EQ(value.vartype(), c.vt) << c.column;
        if (c.text != nullptr) {
            EXPECT_EQ(value.ToString(), c.text) << c.column;
        }
        // These columns are left out because the value's type departs from the field's: a NULL, a
        // text in a DATE column, and a 64-bit number in an INTEGER one. For the others the field
        // and its value must agree.
        if (c.vt != com::VT_NULL && std::string(c.column) != "BadDay" &&
            std::string(c.column) != "Big") {
            EXPECT_EQ(fields->GetItem(c.column)->GetType(), c.vt) << c.column;
        }
    }
    // The first byte is zero, so a blob read as a NUL-terminated text would come back without its
    // contents.
    EXPECT_EQ(fields->GetItem("Bin")->GetValue().bytes(), (std::vector<std::uint8_t>{0, 255}));
    // The second lookup differs only in case, which must not matter when a field is found by name.
    EXPECT_EQ(fields->GetItem("Stamp")->GetValue().date(),
              fields->GetItem("stamp")->GetValue().date());
}

TEST(SqliteTransactions, NestAndRollBackOnlyTheInnerLevel) {
    ovextest::TempDir dir;
    const std::string path = dir.File("tx.db");
    ovextest::WriteSqliteFile(path, kSchema);
    auto conn = Open(path, ado::adModeReadWrite);
    auto count = [&] {
        return conn->Execute("SELECT COUNT(*) FROM Items", nullptr, ado::adCmdText)
            ->ValueAt(0)
            .lVal();
    };
    // BeginTrans returns the depth it has reached: 1 for the outer level and 2 for the one nested
    // in it.
    EXPECT_EQ(conn->BeginTrans(), 1);
    conn->Execute("INSERT INTO Items VALUES (3, 'three', 3)", nullptr, ado::adCmdText);
    EXPECT_EQ(conn->BeginTrans(), 2);
    com::_variant_t affected;
    conn->Execute("DELETE FROM Items", &affected, ado::adCmdText);
    // Two rows from the schema and the one inserted in the outer level, which the inner level
    // already sees.
    EXPECT_EQ(affected.ToInt32(), 3);
    EXPECT_EQ(count(), 0);
    conn->RollbackTrans();
    // The inner rollback brings back all three rows, including item 3, whose insertion belongs to
    // the outer level and is still uncommitted.
    EXPECT_EQ(count(), 3);
    conn->CommitTrans();
    // Both levels have ended by now, so there is nothing left for either method to end; each must
    // say so instead of passing silently.
    EXPECT_EQ(CatchComError([&] { conn->CommitTrans(); }).hr, com::ADO_E_ILLEGAL_OPERATION);
    EXPECT_EQ(CatchComError([&] { conn->RollbackTrans(); }).hr, com::ADO_E_ILLEGAL_OPERATION);
    conn->Close();
    // A new connection reads the row, which shows that the outer commit reached the file and was
    // not just visible to the connection that wrote it.
    EXPECT_EQ(Open(path, ado::adModeRead)
                  ->Execute("SELECT Name FROM Items WHERE Id = 3", nullptr, ado::adCmdText)
                  ->ValueAt(0)
                  .bstrVal(),
              "three");
}

TEST(SqliteTransactions, StatementsShareTheLevelsOfTheMethods) {
    ovextest::TempDir dir;
    const std::string path = dir.File("tx-statements.db");
    ovextest::WriteSqliteFile(path, kSchema);
    auto conn = Open(path, ado::adModeReadWrite);
    auto run = [&](const char* sql) { conn->Execute(sql, nullptr, ado::adCmdText); };
    auto count = [&] {
        return conn->Execute("SELECT COUNT(*) FROM Items", nullptr, ado::adCmdText)
            ->ValueAt(0)
            .lVal();
    };
    // This statement opens level 1, and the begin below opens level 2 despite its blanks and lower
    // case. The ROLLBACK ends level 2 alone, so the delete is undone and the insertion stays.
    run("BEGIN TRANSACTION");
    run("INSERT INTO Items VALUES (3, 'three', 3)");
    run("  begin  ");  // nests instead of failing
    run("DELETE FROM Items");
    run("ROLLBACK TRANSACTION");
    EXPECT_EQ(count(), 3);
    // A level begun by statement is ended by the method, and the reverse.
    EXPECT_EQ(conn->BeginTrans(), 2);
    // Ends level 2, which the method opened; RollbackTrans then ends level 1, which a statement
    // opened, and with it the insertion of item 3, leaving the two original rows.
    run("COMMIT");
    conn->RollbackTrans();
    EXPECT_EQ(count(), 2);
    // No level is open any more, so the statement must fail with the same code the method gives.
    EXPECT_EQ(CatchComError([&] { run("COMMIT TRANSACTION"); }).hr, com::ADO_E_ILLEGAL_OPERATION);
}

TEST(SqliteStatements, ARepeatedTextSeesTheCurrentData) {
    ovextest::TempDir dir;
    const std::string path = dir.File("repeat.db");
    ovextest::WriteSqliteFile(path, kSchema);
    auto conn = Open(path, ado::adModeReadWrite);
    const char* query = "SELECT Name FROM Items ORDER BY Id";
    // The name is read from this result only after the update, so it has to hold its own copy of
    // the row.
    _RecordsetPtr first = conn->Execute(query, nullptr, ado::adCmdText);
    conn->Execute("UPDATE Items SET Name = 'uno' WHERE Id = 1", nullptr, ado::adCmdText);
    _RecordsetPtr second = conn->Execute(query, nullptr, ado::adCmdText);
    EXPECT_EQ(first->ValueAt(0).bstrVal(), "one");  // results are held whole
    // The text is the same as before, so an answer kept from its first run would still say "one".
    EXPECT_EQ(second->ValueAt(0).bstrVal(), "uno");
}

TEST(SqliteStatements, AResultKeepsItsOwnColumnsWhenTheTextRunsAgain) {
    ovextest::TempDir dir;
    const std::string path = dir.File("columns.db");
    ovextest::WriteSqliteFile(path, kSchema);
    auto conn = Open(path, ado::adModeReadWrite);
    // An expression's kind comes from its first value, result by result.
    const char* expression =
        "SELECT COALESCE((SELECT Price FROM Items WHERE Id = 1), 0) AS E FROM Items";
    _RecordsetPtr number = conn->Execute(expression, nullptr, ado::adCmdText);
    // Item 1 costs 1.5 at this point, so the first value of the expression is a real.
    EXPECT_EQ(number->GetFields()->GetItem(0)->GetType(), com::VT_R8);
    // SQLite lets a REAL column hold a text that is no number, so this turns the first value of
    // the same expression from a real into a text.
    conn->Execute("UPDATE Items SET Price = 'cheap' WHERE Id = 1", nullptr, ado::adCmdText);
    _RecordsetPtr text = conn->Execute(expression, nullptr, ado::adCmdText);
    EXPECT_EQ(text->GetFields()->GetItem(0)->GetType(), com::VT_BSTR);
    // Asked again after the second run: the kind found for the new result must not have
    // overwritten that of the older one.
    EXPECT_EQ(number->GetFields()->GetItem(0)->GetType(), com::VT_R8);

    // A column added after a result was made is not among its columns.
    const char* all = "SELECT * FROM Items ORDER BY Id";
    // This result is made before the table changes and looked at only afterwards, so columns
    // shared between runs of one text would show here.
    _RecordsetPtr before = conn->Execute(all, nullptr, ado::adCmdText);
    conn->Execute("ALTER TABLE Items ADD COLUMN Added TEXT", nullptr, ado::adCmdText);
    _RecordsetPtr after = conn->Execute(all, nullptr, ado::adCmdText);
    EXPECT_EQ(before->GetFields()->GetCount(), 3);
    // An ASSERT, since the next line asks for the fourth column and needs it to exist.
    ASSERT_EQ(after->GetFields()->GetCount(), 4);
    EXPECT_EQ(after->GetFields()->GetItem(3)->GetName(), "Added");
    EXPECT_EQ(before->GetFields()->GetItem(2)->GetName(), "Price");
}

// Past the 64th column the kinds of expressions are kept apart from the first
// ones, and a result keeps them when the same text runs again.
TEST(SqliteStatements, ExpressionKindsPastTheSixtyFourthColumn) {
    ovextest::TempDir dir;
    const std::string path = dir.File("wide.db");
    ovextest::WriteSqliteFile(path, kSchema);
    auto conn = Open(path, ado::adModeReadWrite);
    // Column c: a text told only by the second row when c is even, a real
    // told by the first when c is odd; the last holds no value at all; column
    // 66 is the price of item 1, a real until an update makes it a text.
    constexpr int kColumns = 70;
    // Builds one SELECT of 70 expressions, c0 to c69, so that several columns lie on each side of
    // the boundary and none has a declared type to fall back on.
    std::string query = "SELECT ";
    for (int c = 0; c < kColumns; ++c) {
        if (c == 66) {
            query += "COALESCE((SELECT Price FROM Items WHERE Id = 1), 0)";
        } else if (c == kColumns - 1) {
            query += "NULL";
        } else if (c % 2 == 0) {
            // Without an ELSE this is NULL for item 1 and 'x' for item 2, so the search for a kind
            // has to go past the first row.
            query += "CASE WHEN Id = 2 THEN 'x' END";
        } else {
            query += "Id * 1.5";
        }
        query += " AS c" + std::to_string(c) + (c + 1 < kColumns ? ", " : " ");
    }
    query += "FROM Items ORDER BY Id";
    // The expected kind by column, in the same order of cases as the query was built: 66 is even
    // and 69 is odd, so both must be picked out before the even and odd rule applies. Only column
    // 66 differs between the two runs, and its kind is passed in.
    const auto kindOf = [](int c, com::VARTYPE column66) {
        if (c == 66) return column66;
        // No row gives the last column a value, so its kind stays empty instead of being guessed.
        if (c == kColumns - 1) return com::VARTYPE{com::VT_EMPTY};
        return com::VARTYPE(c % 2 == 0 ? com::VT_BSTR : com::VT_R8);
    };
    _RecordsetPtr number = conn->Execute(query, nullptr, ado::adCmdText);
    conn->Execute("UPDATE Items SET Price = 'cheap' WHERE Id = 1", nullptr, ado::adCmdText);
    _RecordsetPtr text = conn->Execute(query, nullptr, ado::adCmdText);
    // From the last column down, so that the kinds past the boundary are asked for before those of
    // the first columns.
    for (int c = kColumns - 1; c >= 0; --c) {
        EXPECT_EQ(number->GetFields()->GetItem(c)->GetType(), kindOf(c, com::VT_R8)) << c;
        EXPECT_EQ(text->GetFields()->GetItem(c)->GetType(), kindOf(c, com::VT_BSTR)) << c;
    }
}

// A translated text keeps its statement between runs; once the statements
// are let go (more texts than are kept), it is prepared again.
TEST(SqliteStatements, ATextRunsAgainAfterTheStatementsAreLetGo) {
    auto db = ado::sqlite::SqliteDatabase::OpenMemory("SQLite");
    db->Run("CREATE TABLE t (x INTEGER)");
    db->Run("INSERT INTO t VALUES (41)");
    const std::string query = "SELECT x + 1 AS y FROM t";
    // The first run, 41 + 1, also leaves the statement behind that the loop below is meant to push
    // out.
    EXPECT_EQ(db->Execute(query)->ValueOf(0).lVal(), 42);
    // Each number makes a different text, so none of the 200 can reuse the statement of another.
    for (int i = 0; i < 200; ++i) db->Run("SELECT " + std::to_string(i));
    db->Run("UPDATE t SET x = 99");
    // 99 + 1: had the repeated text answered from anything kept from its first run, the result
    // would still be 42.
    EXPECT_EQ(db->Execute(query)->ValueOf(0).lVal(), 100);
}

}  // namespace
