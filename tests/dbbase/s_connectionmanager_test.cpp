// Opening and closing through the connection manager: statuses, what is held
// afterwards, and that replaced or destroyed connections are really closed.
#include "s_connectionmanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recorded_events.h"
#include "sqlite_fixture.h"

namespace {

// Gives each test two small databases and an empty event record. Since the events are counted, a
// test can also show that a successful open or close reports nothing.
class ConnectionManager : public ::testing::Test {
  protected:
    void SetUp() override {
        // Installing comes before clearing, and a failure here ends SetUp and skips the test body.
        ASSERT_TRUE(recorded_events::Install());
        recorded_events::Clear();
        first = dir.File("first.sqlite");
        second = dir.File("second.sqlite");
        // One row in the first file and none in the second, so that CountRows tells which of the
        // two a connection has open.
        ovextest::WriteSqliteFile(first, "CREATE TABLE t (id INTEGER); INSERT INTO t VALUES (1);");
        ovextest::WriteSqliteFile(second, "CREATE TABLE t (id INTEGER);");
    }
    // Rows in t through the manager's connection.
    static std::int32_t CountRows(const S_DatabaseConnection& db) {
        ado::_RecordsetPtr rs = db.ExecuteSql("SELECT COUNT(*) AS n FROM t");
        return db.GetLongField(rs, "n");
    }

    ovextest::TempDir dir;
    std::string first;
    std::string second;
    S_EventManager events;
};

}  // namespace

TEST_F(ConnectionManager, NewManagerHoldsNothingAndDisconnectIsHarmless) {
    // Disconnect is called twice to show that having nothing to close counts as success and sends
    // no event.
    S_ConnectionManager manager(&events);
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_EQ(manager.GetDatabaseConnection(), nullptr);
    EXPECT_EQ(manager.Disconnect(), NIB4_OK);
    EXPECT_EQ(manager.Disconnect(), NIB4_OK);
    EXPECT_EQ(recorded_events::Count(), 0u);
}

TEST_F(ConnectionManager, ConnectOpensForReadingAndDisconnectCloses) {
    S_ConnectionManager manager(&events);
    ASSERT_EQ(manager.Connect(first.c_str(), true), NIB4_OK);
    ASSERT_TRUE(manager.IsConnected());
    S_DatabaseConnection* db = manager.GetDatabaseConnection();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetConnection()->GetMode(), ado::adModeRead);
    EXPECT_EQ(CountRows(*db), 1);

    // A copy refers to the same underlying connection, so it can still be asked whether that was
    // closed after the manager has given up its own object.
    const S_DatabaseConnection kept(*db);
    EXPECT_EQ(manager.Disconnect(), NIB4_OK);
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_EQ(manager.GetDatabaseConnection(), nullptr);
    EXPECT_FALSE(kept.GetConnection()->IsOpen());
    EXPECT_EQ(recorded_events::Count(), 0u);
}

// A failed open reports the database's own error text once, as an error.
TEST_F(ConnectionManager, FailedConnectReportsOnceAndLeavesNothingOpen) {
    const std::string missing = dir.File("missing.sqlite");
    struct Case {
        const char* path;
        std::string message;
    };
    // A null path fails in the same way as a text naming no provider, and appears in the message
    // as an empty context.
    const Case cases[] = {
        {missing.c_str(), "SQLite: Error -2147467259 (0x80004005) Could not find file '" + missing +
                              "'. CONTEXT: '" + missing + "'"},
        {"limits.dbf",
         "ADODB.Connection: Error -2147467259 (0x80004005) No provider was named in the "
         "connection text. CONTEXT: 'limits.dbf'"},
        {nullptr,
         "ADODB.Connection: Error -2147467259 (0x80004005) No provider was named in the "
         "connection text. CONTEXT: ''"},
    };
    for (const Case& c : cases) {
        // Streaming a null char pointer is not allowed, so the null case gets a printable label.
        const char* what = c.path ? c.path : "(null)";
        // Clearing for each case keeps the expected count at exactly one event per failed open.
        recorded_events::Clear();
        S_ConnectionManager manager(&events);
        EXPECT_EQ(manager.Connect(c.path, true), NIB4_ERROR) << what;
        EXPECT_FALSE(manager.IsConnected()) << what;
        EXPECT_EQ(manager.GetDatabaseConnection(), nullptr) << what;

        const std::vector<recorded_events::Event> sent = recorded_events::All();
        ASSERT_EQ(sent.size(), 1u) << what;
        EXPECT_EQ(sent[0].message, c.message) << what;
        EXPECT_EQ(sent[0].type, 1) << what;
        EXPECT_EQ(sent[0].status, -1) << what;
        // Only the file name is searched for, because the directory in front of it depends on how
        // the build names its sources.
        EXPECT_NE(sent[0].sourceFile.find("s_databaseconnection.cpp"), std::string::npos) << what;
    }
}

// The old connection is given up even if no new one can be opened, so after a failed Connect the
// manager holds nothing; it does not fall back to the first database. The single event comes from
// the failed open.
TEST_F(ConnectionManager, ConnectWhileOpenClosesTheFirstEvenWhenTheSecondFails) {
    S_ConnectionManager manager(&events);
    ASSERT_EQ(manager.Connect(first.c_str(), true), NIB4_OK);
    const S_DatabaseConnection kept(*manager.GetDatabaseConnection());

    EXPECT_EQ(manager.Connect(dir.File("missing.sqlite").c_str(), true), NIB4_ERROR);
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_FALSE(kept.GetConnection()->IsOpen());
    EXPECT_EQ(recorded_events::Count(), 1u);
}

// Opening the same path again is no shortcut: the old connection is closed and a new one made, as
// the copy taken before shows. The row count, 1 for the first file and 0 for the second, confirms
// which file is open.
TEST_F(ConnectionManager, ConnectAgainReplacesTheConnection) {
    struct Case {
        const char* what;
        bool samePath;
    };
    static const Case cases[] = {{"same path", true}, {"other path", false}};
    for (const Case& c : cases) {
        S_ConnectionManager manager(&events);
        ASSERT_EQ(manager.Connect(first.c_str(), true), NIB4_OK) << c.what;
        const S_DatabaseConnection kept(*manager.GetDatabaseConnection());

        const std::string& next = c.samePath ? first : second;
        ASSERT_EQ(manager.Connect(next.c_str(), true), NIB4_OK) << c.what;
        EXPECT_FALSE(kept.GetConnection()->IsOpen()) << c.what;
        EXPECT_EQ(CountRows(*manager.GetDatabaseConnection()), c.samePath ? 1 : 0) << c.what;
    }
}

// Opened with false, because the test needs to write. The inserted row is left in an open
// transaction when the manager is destroyed.
TEST_F(ConnectionManager, DestroyingAnOpenManagerClosesItsDatabase) {
    auto manager = std::make_unique<S_ConnectionManager>(&events);
    ASSERT_EQ(manager->Connect(first.c_str(), false), NIB4_OK);
    S_DatabaseConnection* db = manager->GetDatabaseConnection();
    EXPECT_NE(db->GetConnection()->GetMode(), ado::adModeRead);
    db->BeginTransaction();
    db->ExecuteSql("INSERT INTO t VALUES (2)");
    // Taken before the reset, since afterwards the connection can be reached only through this
    // copy.
    const S_DatabaseConnection kept(*db);
    manager.reset();

    EXPECT_FALSE(kept.GetConnection()->IsOpen());
    // The owner rolled back what it still had open before closing.
    S_DatabaseConnection reader(first.c_str(), true);
    // A fresh connection sees what really reached the file: 1 row means the insert was undone, 2
    // would mean it had been committed.
    EXPECT_EQ(CountRows(reader), 1);
    EXPECT_EQ(recorded_events::Count(), 0u);
}
