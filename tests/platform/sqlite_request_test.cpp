// The request bracket of a SQLite connection: it nests under the caller's own
// transaction, a file replaced or rewritten behind SQLite's back is read
// afresh by the next request instead of from the pages SQLite still holds,
// and a request of one statement runs that one alone, holding the file only
// while it reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ado/ado.h"
#include "ado/connection_text.h"
#include "com_failure.h"
#include "sqlite_fixture.h"

namespace {

std::unique_ptr<ado::Connection> Open(const std::string& path, ado::ConnectModeEnum mode) {
    auto conn = std::make_unique<ado::Connection>();
    conn->PutMode(mode);
    conn->Open("Provider=SQLite;" + ado::ConnectionText::FormatPair("Data Source", path), "", "",
               0);
    return conn;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same statements with a different letter: two files of the same size,
// page count and change counter.
std::string Items(char letter) {
    std::string sql = "BEGIN; CREATE TABLE Items (Id INTEGER PRIMARY KEY, Name TEXT);";
    for (int i = 0; i < 200; ++i) {
        sql += "INSERT INTO Items VALUES (" + std::to_string(i) + ", '" + std::string(40, letter) +
               "');";
    }
    return sql + "COMMIT;";
}

// Every name of Items read in one request, as one string of first letters.
std::string Letters(ado::Connection& conn, ado::RequestStatements statements) {
    conn.BeginRequest(statements);
    std::string letters;
    ado::_RecordsetPtr rows =
        conn.Execute("SELECT Name FROM Items ORDER BY Id", nullptr, ado::adCmdText);
    for (; !rows->GetEOF(); rows->MoveNext()) letters += rows->ValueAt(0).bstrVal()[0];
    conn.EndRequest();
    return letters;
}

// Sets the file's modification time an hour back, so that a rewrite within
// the file system's clock tick still changes it.
void Backdate(const std::string& path) {
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const timespec times[2] = {{info.st_atim.tv_sec - 3600, 0}, {info.st_mtim.tv_sec - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(SqliteRequest, AFileChangedBehindSqlitesBackIsReadAfresh) {
    struct Case {
        const char* name;
        void (*replace)(const std::string& path, const std::string& bytes);
    };
    const Case cases[] = {
        {"copied over in place",
         [](const std::string& path, const std::string& bytes) {
             std::ofstream out(path, std::ios::binary | std::ios::trunc);
             out << bytes;
         }},
        {"renamed over",
         [](const std::string& path, const std::string& bytes) {
             {
                 std::ofstream out(path + ".new", std::ios::binary);
                 out << bytes;
             }
             std::rename((path + ".new").c_str(), path.c_str());
         }},
    };
    for (const Case& c : cases) {
        for (const auto statements :
             {ado::RequestStatements::kSeveral, ado::RequestStatements::kOne}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(statements == ado::RequestStatements::kOne ? "one statement" : "several");
            ovextest::TempDir dir;
            const std::string path = dir.File("items.db");
            const std::string other = dir.File("other.db");
            ovextest::WriteSqliteFile(path, Items('a'));
            ovextest::WriteSqliteFile(other, Items('b'));
            const std::string otherBytes = ReadBytes(other);
            ASSERT_EQ(otherBytes.size(), ReadBytes(path).size());
            ASSERT_EQ(otherBytes.substr(24, 4), ReadBytes(path).substr(24, 4)) << "change counter";
            Backdate(path);

            auto conn = Open(path, ado::adModeRead);
            EXPECT_EQ(Letters(*conn, statements), std::string(200, 'a'));
            c.replace(path, otherBytes);
            EXPECT_EQ(Letters(*conn, statements), std::string(200, 'b'));
            EXPECT_EQ(Letters(*conn, statements), std::string(200, 'b'));
        }
    }
}

// A request of one statement nests as any request does, and still runs one
// statement only.
TEST(SqliteRequest, NestsUnderTheCallersTransactionAndEndsOnlyItsOwnLevel) {
    for (const auto statements : {ado::RequestStatements::kSeveral, ado::RequestStatements::kOne}) {
        const bool one = statements == ado::RequestStatements::kOne;
        SCOPED_TRACE(one ? "one statement" : "several");
        ovextest::TempDir dir;
        const std::string path = dir.File("nest.db");
        ovextest::WriteSqliteFile(path,
                                  "CREATE TABLE Items (Id INTEGER PRIMARY KEY, Name TEXT);"
                                  "INSERT INTO Items VALUES (1, 'one');");
        auto conn = Open(path, ado::adModeReadWrite);
        auto count = [&] {
            return conn->Execute("SELECT COUNT(*) FROM Items", nullptr, ado::adCmdText)
                ->ValueAt(0)
                .lVal();
        };
        EXPECT_EQ(conn->BeginTrans(), 1);
        conn->Execute("INSERT INTO Items VALUES (2, 'two')", nullptr, ado::adCmdText);
        conn->BeginRequest(statements);
        EXPECT_EQ(count(), 2);  // the request sees the caller's own change
        EXPECT_EQ(ovextest::CatchComError([&] { count(); }).hr,
                  one ? com::ADO_E_ILLEGAL_OPERATION : com::S_OK);
        EXPECT_EQ(conn->BeginTrans(), 3);
        conn->EndRequest();  // ends its own level and the one left open inside it
        EXPECT_EQ(conn->BeginTrans(), 2);
        conn->CommitTrans();
        conn->RollbackTrans();  // the caller's level is still there, and still its own
        EXPECT_EQ(count(), 1);
        EXPECT_EQ(ovextest::CatchComError([&] { conn->RollbackTrans(); }).hr,
                  com::ADO_E_ILLEGAL_OPERATION);
        conn->EndRequest();  // without a request: nothing to end
    }
}

// The one statement holds the file while its rows are read on demand, and
// not a moment past its recordset's close or the request's end, whichever
// comes first; a second statement is refused, not read from another state.
TEST(SqliteRequest, ARequestOfOneStatementHoldsTheFileOnlyWhileItReads) {
    ovextest::TempDir dir;
    const std::string path = dir.File("items.db");
    ovextest::WriteSqliteFile(path, Items('a'));
    const std::string query = "SELECT Name FROM Items ORDER BY Id";
    struct Case {
        const char* name;
        bool closeFirst;  // the recordset closed before the request ends
        bool runAnother;  // a second statement tried inside the request
    } const cases[] = {
        {"closed, then the request ended", true, false},
        {"left open past the request", false, false},
        {"a second statement tried", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto conn = Open(path, ado::adModeRead);
        conn->BeginRequest(ado::RequestStatements::kOne);
        ado::_RecordsetPtr rows = conn->Execute(query, nullptr, ado::adCmdText);
        rows->MoveNext();
        EXPECT_FALSE(ovextest::FileIsFree(path)) << "the statement reads the file as it was";
        if (c.runAnother) {
            const ovextest::ComFailure second = ovextest::CatchComError(
                [&] { conn->Execute("SELECT COUNT(*) FROM Items", nullptr, ado::adCmdText); });
            EXPECT_EQ(second.hr, com::ADO_E_ILLEGAL_OPERATION);
            EXPECT_EQ(second.description, "A request of one statement cannot run a second one.");
        }
        if (c.closeFirst) {
            rows->Close();
            EXPECT_TRUE(ovextest::FileIsFree(path)) << "after the close";
        }
        conn->EndRequest();
        EXPECT_TRUE(ovextest::FileIsFree(path)) << "after the request";
        if (!c.closeFirst) {
            std::size_t names = 0;
            for (rows->MoveFirst(); !rows->GetEOF(); rows->MoveNext()) ++names;
            EXPECT_EQ(names, 200u);
        }
        // The next request starts its count again.
        EXPECT_EQ(Letters(*conn, ado::RequestStatements::kOne), std::string(200, 'a'));
    }
}

// A request begun inside another would take the first one's place, and the
// first one's end would leave its level open and the file locked.
TEST(SqliteRequest, ARequestInsideAnotherIsRefused) {
    for (const auto statements : {ado::RequestStatements::kSeveral, ado::RequestStatements::kOne}) {
        SCOPED_TRACE(statements == ado::RequestStatements::kOne ? "one statement" : "several");
        ovextest::TempDir dir;
        const std::string path = dir.File("items.db");
        ovextest::WriteSqliteFile(path, Items('a'));
        auto conn = Open(path, ado::adModeRead);
        conn->BeginRequest();
        ado::_RecordsetPtr rows =
            conn->Execute("SELECT Name FROM Items ORDER BY Id", nullptr, ado::adCmdText);
        const ovextest::ComFailure inner =
            ovextest::CatchComError([&] { conn->BeginRequest(statements); });
        EXPECT_EQ(inner.hr, com::ADO_E_ILLEGAL_OPERATION);
        EXPECT_EQ(inner.description, "A request is already open on this connection.");
        conn->EndRequest();
        EXPECT_TRUE(ovextest::FileIsFree(path)) << "after the outer request";
        EXPECT_EQ(Letters(*conn, statements), std::string(200, 'a'));
    }
}

}  // namespace
