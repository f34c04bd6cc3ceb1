// The request bracket of a SQLite connection: it nests under the caller's own
// transaction, and a file replaced or rewritten behind SQLite's back is read
// afresh by the next request instead of from the pages SQLite still holds.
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
std::string Letters(ado::Connection& conn) {
    conn.BeginRequest();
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
        SCOPED_TRACE(c.name);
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
        EXPECT_EQ(Letters(*conn), std::string(200, 'a'));
        c.replace(path, otherBytes);
        EXPECT_EQ(Letters(*conn), std::string(200, 'b'));
        EXPECT_EQ(Letters(*conn), std::string(200, 'b'));
    }
}

TEST(SqliteRequest, NestsUnderTheCallersTransactionAndEndsOnlyItsOwnLevel) {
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
    conn->BeginRequest();
    EXPECT_EQ(count(), 2);  // the request sees the caller's own change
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

}  // namespace
