// Tables whose names SQLite keeps for itself ("sqlite_..."): the statement
// rewrite that names them by their mirror names, and a Jet file holding a
// table named sqlite_master read through the provider as any other table.
#include "ado/jet/mirror_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "jet_fixture.h"
#include "sqlite_fixture.h"

namespace {

TEST(MirrorNames, ReservedTablesAreNamedByTheirMirrorNamesOnly) {
    const std::vector<std::string> reserved = {"sqlite_master", "SQLite_Stat"};
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT * FROM \"sqlite_master\"", "SELECT * FROM \" sqlite_master\""},
        {"SELECT * FROM SQLITE_MASTER", "SELECT * FROM \" sqlite_master\""},
        {"SELECT * FROM [sqlite_stat] JOIN `Sqlite_Master`",
         "SELECT * FROM \" SQLite_Stat\" JOIN \" sqlite_master\""},
        {"SELECT COUNT(*) AS n FROM main.sqlite_master",
         "SELECT COUNT(*) AS n FROM main.\" sqlite_master\""},
        // Literals, comments, other names and longer names stay as they are.
        {"SELECT 'sqlite_master', \"sqlite_masters\", sqlite_master2 FROM t -- sqlite_master",
         "SELECT 'sqlite_master', \"sqlite_masters\", sqlite_master2 FROM t -- sqlite_master"},
        {"SELECT 'it''s sqlite_master' /* sqlite_master */ FROM t",
         "SELECT 'it''s sqlite_master' /* sqlite_master */ FROM t"},
        {"SELECT \"a\"\"sqlite_master\" FROM t", "SELECT \"a\"\"sqlite_master\" FROM t"},
        {"SELECT 1e5 FROM sqlite_master", "SELECT 1e5 FROM \" sqlite_master\""},
        {"SELECT 'unterminated sqlite_master", "SELECT 'unterminated sqlite_master"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ado::jet::NameReservedTables(c.in, reserved), c.out) << c.in;
    }
    EXPECT_EQ(ado::jet::NameReservedTables("SELECT * FROM sqlite_master", {}),
              "SELECT * FROM sqlite_master");

    EXPECT_TRUE(ado::jet::IsReservedBySqlite("SQLITE_x"));
    EXPECT_FALSE(ado::jet::IsReservedBySqlite("sqlite"));
    EXPECT_EQ(ado::jet::MirrorTableName("Orders"), "Orders");
    EXPECT_EQ(ado::jet::MirrorTableName("sqlite_master"), " sqlite_master");
    EXPECT_EQ(ado::jet::FileTableName(" sqlite_master"), "sqlite_master");
    EXPECT_EQ(ado::jet::FileTableName(" Orders"), " Orders");
}

// nwind.mdb with its table "Order Details" renamed "sqlite_master" (as long
// a name, in Jet 3's one byte per character).
std::string RenamedNwind(const ovextest::TempDir& dir) {
    std::ifstream in(ovextest::JetFixture("nwind.mdb"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = "Order Details", to = "sqlite_master";
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
        bytes.replace(at, from.size(), to);
    }
    const std::string path = dir.File("renamed.mdb");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(MirrorNames, AJetTableNamedSqliteMasterReadsAsItsOwnRows) {
    ovextest::TempDir dir;
    ado::_ConnectionPtr c = ovextest::OpenJet(RenamedNwind(dir));
    // Counts and sum as mdb-count and mdb-export give them for "Order Details".
    const struct {
        const char* sql;
        double value;
    } cases[] = {
        {"SELECT COUNT(*) AS v FROM [sqlite_master]", 2155},
        {"SELECT COUNT(*) AS v FROM SQLITE_MASTER WHERE 'sqlite_master' <> ''", 2155},
        {"SELECT SUM(Quantity) AS v FROM sqlite_master", 51317},
        {"SELECT COUNT(*) AS v FROM [sqlite_master] AS d INNER JOIN Orders AS o "
         "ON d.OrderID = o.OrderID",
         2155},
    };
    for (const auto& q : cases) {
        ado::_RecordsetPtr rs = c->Execute(q.sql, nullptr, ado::adCmdText);
        EXPECT_EQ(rs->GetFields()->GetItem("v")->GetValue().ToDouble(), q.value) << q.sql;
    }
    ado::_RecordsetPtr columns = c->OpenSchema(ado::adSchemaColumns, "sqlite_master");
    std::vector<std::string> names;
    for (; !columns->GetEOF(); columns->MoveNext()) {
        names.push_back(columns->GetFields()->GetItem("COLUMN_NAME")->GetValue().ToString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"OrderID", "ProductID", "UnitPrice", "Quantity",
                                               "Discount"}));
}

}  // namespace
