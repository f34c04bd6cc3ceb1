// Opening by extension, the COM error text, copies and the owner's closing.
#include "s_databaseconnection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ado/connection_text.h"
#include "sqlite_fixture.h"

namespace {

// These prefixes are the exact texts expected from BuildConnectionText. The tests append the path
// to them unchanged, so key order, spacing and the missing trailing semicolon all matter.
const std::string kJet = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";
// Unlike the other prefixes, this one is completed with the path and a closing semicolon. The
// database file goes in Initial File Name, while Data Source names the server instance.
const std::string kSqlServer =
    "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
    "Data Source=.\\SQLEXPRESS;Initial File Name=";
const std::string kSqlite = "Provider=SQLite;Data Source=";
const std::string kAce = "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=";

// The failure a data-access open with this text raises, as the connection
// would report it for path.
S_SpaceException ExpectedOpenFailure(const std::string& text, const std::string& path) {
    ado::_ConnectionPtr c;
    c.CreateInstance(ado::CLSID_Connection);
    // The mode has to be in place before Open, and it matches the read-only connection that
    // OpenFailure makes, so both failures come from the same kind of open.
    c->PutMode(ado::adModeRead);
    try {
        c->Open(text, "", "", 0);
    } catch (const com::_com_error& e) {
        return S_DatabaseConnection::MakeComErrorException("", 0, path.c_str(), e);
    }
    // ADD_FAILURE records the failure without leaving the function, so a default exception is
    // still returned and the calling loop can go on to its next path.
    ADD_FAILURE() << "open did not fail: " << text;
    return S_SpaceException();
}

// Opens path read-only through the class under test and hands back a copy of what it throws. Only
// S_SpaceException is caught; another exception type escapes and fails the calling test.
S_SpaceException OpenFailure(const std::string& path) {
    try {
        S_DatabaseConnection db(path.c_str(), true);
    } catch (const S_SpaceException& e) {
        return e;
    }
    ADD_FAILURE() << "open did not fail: " << path;
    return S_SpaceException();
}

}  // namespace

TEST(DatabaseConnectionText, ProviderFollowsTheLowerCasedExtension) {
    struct Case {
        const char* path;
        std::string expected;
    };
    // Only the last extension of the file name counts: limits.mdb.bak and a directory called
    // data.mdb both give an empty text. Lower-casing is for the comparison alone, so LIMITS.MDB
    // keeps its capitals inside the text. An empty or null path also gives an empty text.
    static const Case cases[] = {
        {"D:\\Data\\LIMITS.MDB", kJet + "D:\\Data\\LIMITS.MDB"},
        {"/data/limits.mdb", kJet + "/data/limits.mdb"},
        {"/data/Limits.Mdf", kSqlServer + "/data/Limits.Mdf;"},
        {"/data/limits.sqlite", kSqlite + "/data/limits.sqlite"},
        {"/data/limits.SQLITE3", kSqlite + "/data/limits.SQLITE3"},
        {"/data/limits.mdb.bak", ""},
        {"/data/limits", ""},
        {"/data.mdb/limits", ""},
        {"/data/limits.accdb", kAce + "/data/limits.accdb"},
        {"/data/LIMITS.ACCDB", kAce + "/data/LIMITS.ACCDB"},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S_DatabaseConnection::BuildConnectionText(c.path), c.expected)
            << (c.path ? c.path : "(null)");
    }
}

// The semicolons, equals signs and quotes in these paths have a meaning in a connection text. Left
// bare, the first path would end Data Source at /data/a and add a second Provider pair. Parsing
// the text back must return the whole path as one value.
TEST(DatabaseConnectionText, PathsThatCouldAddKeysAreQuoted) {
    static const char* const paths[] = {
        "/data/a;Provider=SQLite;x.mdb",
        "/data/Mode=Share Deny None.mdb",
        "/data/\"quoted\".mdf",
        "/data/it's;here.sqlite",
    };
    for (const char* path : paths) {
        const std::string text = S_DatabaseConnection::BuildConnectionText(path);
        const ado::ConnectionText parsed = ado::ConnectionText::Parse(text);
        // Only the SQL Server text has an Initial File Name. Its Data Source holds the server
        // instance, so looking there for the .mdf path would compare the wrong value.
        const std::string key =
            parsed.Has("Initial File Name") ? "Initial File Name" : "Data Source";
        EXPECT_EQ(parsed.Get(key), path) << text;
        // Two pairs are Provider and Data Source. The SQL Server text has five: Provider,
        // Integrated Security, Persist Security Info, Data Source and Initial File Name. A higher
        // count means that part of the path was read as a key.
        const std::size_t expectedPairs = key == "Data Source" ? 2 : 5;
        EXPECT_EQ(parsed.Pairs().size(), expectedPairs) << text;
    }
}

TEST(DatabaseConnectionComError, MessageFormatAndSourceChoice) {
    struct Case {
        com::HRESULT hr;
        bool withInfo;
        const char* source;
        const char* description;
        const char* expected;
    };
    // The code is printed as a signed decimal and then as unpadded lower-case hex: 0x80004005
    // becomes -2147467259, and S_FALSE becomes 1 (0x1). Codes from 0x80040200 to 0x8004FFFF take
    // the generic source; 0x800401FF and 0x80050000, just outside, keep the error's own. An empty
    // source also falls back to the generic one, and an empty description leaves two spaces before
    // CONTEXT.
    static const Case cases[] = {
        {com::E_FAIL, true, "S", "D", "S: Error -2147467259 (0x80004005) D CONTEXT: 'D:\\x.mdb'"},
        {com::E_FAIL, false, "", "",
         "Microsoft COM: Error -2147467259 (0x80004005)  CONTEXT: 'D:\\x.mdb'"},
        // Interface-defined codes keep the generic source whatever the error names.
        {com::DB_E_ERRORSINCOMMAND, true, "Provider", "Syntax",
         "Microsoft COM: Error -2147217900 (0x80040e14) Syntax CONTEXT: 'D:\\x.mdb'"},
        {com::MakeHr(0x80040200u), true, "P", "lo",
         "Microsoft COM: Error -2147220992 (0x80040200) lo CONTEXT: 'D:\\x.mdb'"},
        {com::MakeHr(0x8004FFFFu), true, "P", "hi",
         "Microsoft COM: Error -2147155969 (0x8004ffff) hi CONTEXT: 'D:\\x.mdb'"},
        {com::MakeHr(0x800401FFu), true, "P", "below",
         "P: Error -2147220993 (0x800401ff) below CONTEXT: 'D:\\x.mdb'"},
        {com::MakeHr(0x80050000u), true, "P", "above",
         "P: Error -2147155968 (0x80050000) above CONTEXT: 'D:\\x.mdb'"},
        {com::E_FAIL, true, "", "no source",
         "Microsoft COM: Error -2147467259 (0x80004005) no source CONTEXT: 'D:\\x.mdb'"},
        {com::S_FALSE, false, "", "", "Microsoft COM: Error 1 (0x1)  CONTEXT: 'D:\\x.mdb'"},
    };
    for (const Case& c : cases) {
        // Without info the error is built from the code alone, so the source and description
        // columns of those rows are not used.
        const com::_com_error error =
            c.withInfo ? com::_com_error(c.hr, c.source, c.description) : com::_com_error(c.hr);
        const S_SpaceException e =
            S_DatabaseConnection::MakeComErrorException("here.cpp", 77, "D:\\x.mdb", error);
        EXPECT_EQ(e.GetMessageText(), c.expected) << std::hex << c.hr;
        EXPECT_EQ(e.GetSourceFile(), "here.cpp");
        EXPECT_EQ(e.GetLine(), 77);
        EXPECT_FALSE(e.IsWarning());
    }
    try {
        S_DatabaseConnection::ThrowComError("t.cpp", 5, "ctx", com::_com_error(com::E_FAIL));
    } catch (const S_SpaceException& e) {
        EXPECT_EQ(e.GetMessageText(),
                  "Microsoft COM: Error -2147467259 (0x80004005)  CONTEXT: 'ctx'");
        EXPECT_EQ(e.GetLine(), 5);
    }
}

TEST(DatabaseConnectionOpen, FailuresCarryTheDataAccessErrorWithThePathAsContext) {
    ovextest::TempDir dir;
    const std::string empty = dir.File("empty.sqlite");
    // The temporary stream is destroyed at the end of the statement, which closes the file and
    // leaves it with zero bytes before any open is tried.
    std::ofstream(empty, std::ios::binary).flush();
    const std::string garbage = dir.File("garbage.sqlite");
    std::ofstream(garbage, std::ios::binary) << "this is certainly not a database file, only text";
    // The first two names produce an empty connection text. The .accdb name does get a provider
    // text, and opening it has to fail all the same.
    static const char* const unknownExtensions[] = {"limits.mdb.bak", "limits", "limits.accdb"};
    std::vector<std::string> paths = {dir.File("missing.sqlite"), empty, garbage};
    for (const char* name : unknownExtensions) paths.push_back(dir.File(name));

    for (const std::string& path : paths) {
        const S_SpaceException failure = OpenFailure(path);
        // The expected message comes from opening the same text directly, so the test follows
        // whatever the provider reports and checks only that the connection passes it on with the
        // path as context.
        const S_SpaceException expected =
            ExpectedOpenFailure(S_DatabaseConnection::BuildConnectionText(path.c_str()), path);
        EXPECT_EQ(failure.GetMessageText(), expected.GetMessageText()) << path;
        const std::string suffix = " CONTEXT: '" + path + "'";
        const std::string text = failure.GetMessageText();
        // The strict size comparison demands some error text in front of the suffix, and it also
        // keeps the subtraction from wrapping below zero.
        EXPECT_TRUE(text.size() > suffix.size() &&
                    text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            << text;
        // A search is used because the recorded source file may carry a directory in front of its
        // name.
        EXPECT_NE(failure.GetSourceFile().find("s_databaseconnection.cpp"), std::string::npos);
        EXPECT_FALSE(failure.IsWarning());
    }
    // One message is spelled out in full. The loop compares two results that both pass through
    // MakeComErrorException, so a change in that shared format would not show there.
    const std::string missing = dir.File("missing.sqlite");
    EXPECT_EQ(OpenFailure(missing).GetMessageText(),
              "SQLite: Error -2147467259 (0x80004005) Could not find file '" + missing +
                  "'. CONTEXT: '" + missing + "'");
}

// Gives each test its own SQLite file with a table t holding the single row 1, so an expected
// count is that row plus whatever the test keeps.
class DatabaseConnectionFile : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.File("t.sqlite");
        ovextest::WriteSqliteFile(path, "CREATE TABLE t (id INTEGER); INSERT INTO t VALUES (1);");
    }
    // Counts through the given connection, so rows inserted in its still open transaction are
    // included.
    std::int32_t CountRows(S_DatabaseConnection& db) {
        ado::_RecordsetPtr rs = db.ExecuteSql("SELECT COUNT(*) AS n FROM t");
        return db.GetLongField(rs, "n");
    }
    // Counts through a separate read-only connection, which sees committed rows only. This is how
    // the tests tell kept work from pending work.
    std::int32_t CountRowsInFile() {
        S_DatabaseConnection reader(path.c_str(), true);
        return CountRows(reader);
    }

    ovextest::TempDir dir;
    std::string path;
};

TEST_F(DatabaseConnectionFile, ReadOnlySetsTheModeBeforeOpeningAndRefusesWrites) {
    S_DatabaseConnection readOnly(path.c_str(), true);
    EXPECT_EQ(readOnly.GetConnection()->GetMode(), ado::adModeRead);
    EXPECT_TRUE(readOnly.GetConnection()->IsOpen());
    // The refusal arrives as the raw data-access error, because ExecuteSql does not turn it into
    // an S_SpaceException.
    EXPECT_THROW(readOnly.ExecuteSql("INSERT INTO t VALUES (2)"), com::_com_error);

    S_DatabaseConnection writable(path.c_str(), false);
    EXPECT_NE(writable.GetConnection()->GetMode(), ado::adModeRead);
    writable.ExecuteSql(std::string("INSERT INTO t VALUES (2)"));
    // The original row plus the one from the writable connection make 2. A third row would mean
    // that the read-only insert had been carried out.
    EXPECT_EQ(CountRows(writable), 2);
}

TEST_F(DatabaseConnectionFile, CapitalExtensionsOpenTheirProvider) {
    const std::string sqlite = dir.File("T.SQLITE");
    ovextest::WriteSqliteFile(sqlite, "CREATE TABLE t (id INTEGER);");
    S_DatabaseConnection sqliteDb(sqlite.c_str(), true);
    EXPECT_EQ(CountRows(sqliteDb), 0);

    const std::string jet = dir.File("NWIND.MDB");
    // The sample is copied to a capitalised name because the extension of the opened path is what
    // selects the provider.
    std::filesystem::copy_file(OVEX_TEST_DATA_DIR "/jet/nwind.mdb", jet);
    S_DatabaseConnection jetDb(jet.c_str(), true);
    ado::_RecordsetPtr rs = jetDb.ExecuteSql("SELECT COUNT(*) AS n FROM Shippers");
    EXPECT_EQ(jetDb.GetLongField(rs, "n"), 3);

    // The SQL Server data file stand-in holds a SQLite database.
    const std::string server = dir.File("LIMITS.MDF");
    ovextest::WriteSqliteFile(server, "CREATE TABLE t (id INTEGER); INSERT INTO t VALUES (5);");
    S_DatabaseConnection serverDb(server.c_str(), true);
    EXPECT_EQ(CountRows(serverDb), 1);
}

TEST_F(DatabaseConnectionFile, CopySharesWithoutOwningAndStartsWithoutTransactions) {
    S_DatabaseConnection owner(path.c_str(), false);
    owner.BeginTransaction();
    owner.ExecuteSql("INSERT INTO t VALUES (2)");
    {
        S_DatabaseConnection copy(owner);
        EXPECT_EQ(copy.GetUserName(), owner.GetUserName());
        EXPECT_EQ(copy.GetConnection().GetInterfacePtr(), owner.GetConnection().GetInterfacePtr());
        // The copy counts no transaction of its own: ending one through it does nothing.
        copy.CommitTransaction();
        copy.RollbackTransaction();
        // The copy runs on the owner's connection, so it sees the original row and the owner's
        // uncommitted one.
        EXPECT_EQ(CountRows(copy), 2);
    }
    // Destroying the copy neither rolled back the owner's transaction nor closed it.
    EXPECT_TRUE(owner.GetConnection()->IsOpen());
    EXPECT_EQ(CountRows(owner), 2);
    owner.CommitTransaction();
    // Read from outside, the count shows that the owner's own commit still took effect after the
    // copy was gone.
    EXPECT_EQ(CountRowsInFile(), 2);
}

TEST_F(DatabaseConnectionFile, OwnerClosesForEveryCopyAndRollsBackWhatItCounts) {
    // Held by pointer so that the owner can be destroyed while the copy is still alive.
    auto owner = std::make_unique<S_DatabaseConnection>(path.c_str(), false);
    S_DatabaseConnection copy(*owner);
    owner->BeginTransaction();
    owner->BeginTransaction();
    owner->ExecuteSql("INSERT INTO t VALUES (2)");
    // Two begins and one commit leave a count of 1. The commit ends only the inner level, so
    // destroying the owner rolls back the outer one and the inserted row is lost, leaving 1 row in
    // the file.
    owner->CommitTransaction();
    owner.reset();

    // The copy still holds the connection object, so asking for its state works; only the
    // underlying connection has been closed.
    EXPECT_FALSE(copy.GetConnection()->IsOpen());
    EXPECT_THROW(copy.ExecuteSql("SELECT id FROM t"), com::_com_error);
    EXPECT_EQ(CountRowsInFile(), 1);
}

TEST_F(DatabaseConnectionFile, EndingTransactionsWithNoneOpenDoesNothing) {
    S_DatabaseConnection db(path.c_str(), false);
    db.CommitTransaction();
    db.RollbackTransaction();
    db.BeginTransaction();
    db.ExecuteSql("INSERT INTO t VALUES (2)");
    db.RollbackTransaction();
    // The first rollback brought the count back to 0 and dropped the insert, so this one finds
    // nothing to end and must not raise an error.
    db.RollbackTransaction();
    EXPECT_EQ(CountRows(db), 1);
}

TEST_F(DatabaseConnectionFile, ExecuteSqlLetsTheDataAccessErrorThrough) {
    S_DatabaseConnection db(path.c_str(), true);
    try {
        db.ExecuteSql("SELECT id FROM no_such_table");
        ADD_FAILURE() << "no error";
    } catch (const com::_com_error& e) {
        // Callers of ExecuteSql can therefore tell failures apart by their code. Opening is
        // different: there the error has already become message text.
        EXPECT_EQ(e.Error(), com::DB_E_NOTABLE);
    }
}
