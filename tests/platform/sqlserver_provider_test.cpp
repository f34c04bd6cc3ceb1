// The ".mdf" provider: the local instance only, the data file named by the
// connection text, read-only, with the SQLite provider's errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>

#include "ado/ado.h"
#include "com_failure.h"
#include "sqlite_fixture.h"

namespace {

// Both arguments go into the text unquoted, so neither may hold a semicolon. An empty file still
// leaves the "Initial File Name" property in place, with no value.
std::string TextFor(const std::string& server, const std::string& file) {
    return "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
           "Data Source=" +
           server + ";Initial File Name=" + file + ";";
}

using Failure = ovextest::ComFailure;
using ovextest::CatchComError;

class SqlServerProvider : public ::testing::Test {
  protected:
    // Despite its .mdf name the file holds an SQLite database. The provider serves it all the
    // same, so these tests need no real SQL Server file.
    void SetUp() override {
        path_ = dir_.File("limits.mdf");
        ovextest::WriteSqliteFile(path_,
                                  "CREATE TABLE RF_SERVICE_CLASS (CLASS TEXT, CODE INTEGER);"
                                  "INSERT INTO RF_SERVICE_CLASS VALUES ('TC', 7);");
    }
    ovextest::TempDir dir_;
    std::string path_;
};

TEST_F(SqlServerProvider, ServesTheDataFileOfTheLocalInstanceReadOnly) {
    // Three spellings of the local machine with one instance name; the last is in lower case, so
    // the instance must match regardless of case.
    for (const char* server : {".\\SQLEXPRESS", "(local)\\SQLEXPRESS", "localhost\\sqlexpress"}) {
        ado::Connection conn;
        conn.PutMode(ado::adModeRead);
        conn.Open(TextFor(server, path_), "", "", 0);
        ado::_RecordsetPtr rs = conn.Execute("SELECT CODE FROM RF_SERVICE_CLASS WHERE CLASS = 'TC'",
                                             nullptr, ado::adCmdText);
        // The column was created as CODE, so looking up "code" also shows that field names ignore
        // case.
        EXPECT_EQ(rs->GetFields()->GetItem("code")->GetValue().lVal(), 7) << server;
        // The file is shared by all three rounds: a delete that got through would also leave the
        // next round without its row.
        const Failure write = CatchComError(
            [&] { conn.Execute("DELETE FROM RF_SERVICE_CLASS", nullptr, ado::adCmdText); });
        EXPECT_EQ(write.hr, com::DB_SEC_E_PERMISSIONDENIED) << server;
        const Failure missingTable =
            CatchComError([&] { conn.Execute("SELECT * FROM NOPE", nullptr, ado::adCmdText); });
        EXPECT_EQ(missingTable.hr, com::DB_E_NOTABLE) << server;
    }
}

TEST_F(SqlServerProvider, RefusesOtherServersLoginsAndFiles) {
    const std::string foreign = dir_.File("real.mdf");
    std::ofstream(foreign, std::ios::binary) << std::string(8192, '\x01');
    const std::string missing = dir_.File("missing.mdf");
    const std::string fifo = dir_.File("pipe.mdf");
    // A blocking open of a pipe waits for a writer, and none ever comes here. If the file type
    // were not checked first, this test could hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string text;
        std::string descriptionStart;
    };
    // Each case breaks one thing. The first three keep a good file and change the server: another
    // host, no instance name, another instance. The fourth adds a login to a good server and file,
    // and the rest keep the server and change the file.
    const Case cases[] = {
        {TextFor("otherhost\\SQLEXPRESS", path_), "SQL Server does not exist or access denied."},
        {TextFor(".", path_), "SQL Server does not exist or access denied."},
        {TextFor(".\\MSSQLSERVER", path_), "SQL Server does not exist or access denied."},
        {"Provider=SQLOLEDB.1;Data Source=.\\SQLEXPRESS;User ID=sa;Password=x;"
         "Initial File Name=" +
             path_ + ";",
         "Login failed"},
        {TextFor(".\\SQLEXPRESS", ""), "Cannot open a database"},
        {TextFor(".\\SQLEXPRESS", foreign), "Unrecognized database format '" + foreign + "'."},
        {TextFor(".\\SQLEXPRESS", missing), "Could not find file '" + missing + "'."},
        {TextFor(".\\SQLEXPRESS", fifo), "Could not open file '" + fifo + "': not a regular file."},
    };
    for (const Case& c : cases) {
        ado::Connection conn;
        conn.PutMode(ado::adModeRead);
        const Failure f = CatchComError([&] { conn.Open(c.text, "", "", 0); });
        EXPECT_EQ(f.hr, com::E_FAIL) << c.text;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and a description may go on after the expected words.
        EXPECT_EQ(f.description.rfind(c.descriptionStart, 0), 0u)
            << c.text << ": " << f.description;
        EXPECT_FALSE(conn.IsOpen()) << c.text;
    }
}

}  // namespace
