// Real SQL Server data files through the ".mdf" provider: tables, types, large
// values and the versions from 2005 to 2019, checked against the values of
// the published creation scripts of the sample databases; files whose pages
// fail their checks are refused. The file copied into the project is read
// always; the others come from $OVEX_MDF_FIXTURES and are skipped without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "ado/ado.h"
#include "com_failure.h"
#include "sqlite_fixture.h"

namespace {

using ovextest::CatchComError;

std::string TextFor(const std::string& file) {
    return "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
           "Data Source=.\\SQLEXPRESS;Initial File Name=" +
           file + ";";
}

std::string ProjectFixture(const std::string& name) {
    return std::string(OVEX_TEST_DATA_DIR) + "/mdf/" + name;
}

// The shared fixture of that name, or empty (and the test skipped) without one.
std::string SharedFixture(const std::string& name) {
    const char* dir = std::getenv("OVEX_MDF_FIXTURES");
    if (!dir || !*dir) return {};
    const std::string path = std::string(dir) + "/" + name;
    return std::filesystem::exists(path) ? path : std::string();
}

// The user tables OpenSchema lists.
std::set<std::string> TableNames(ado::_ConnectionPtr& c) {
    std::set<std::string> names;
    ado::_RecordsetPtr rs = c->OpenSchema(ado::adSchemaTables);
    for (; !rs->GetEOF(); rs->MoveNext())
        names.insert(rs->GetFields()->GetItem("TABLE_NAME")->GetValue().ToString());
    return names;
}

ado::_ConnectionPtr Open(const std::string& path) {
    ado::_ConnectionPtr c;
    c.CreateInstance(ado::CLSID_Connection);
    c->PutMode(ado::adModeRead);
    c->Open(TextFor(path), "", "", 0);
    return c;
}

// The first field of the first row, as text.
std::string One(ado::_ConnectionPtr& c, const std::string& sql) {
    ado::_RecordsetPtr rs = c->Execute(sql, nullptr, ado::adCmdText);
    if (rs->GetEOF()) return "(no row)";
    const com::_variant_t v = rs->GetFields()->GetItem(std::int32_t{0})->GetValue();
    if (v.vartype() == com::VT_NULL) return "(null)";
    return v.ToString();
}

struct ValueCase {
    const char* file;
    const char* sql;
    // The whole value, its beginning when it ends in "...", or "#" and its length.
    const char* expected;
};

// From instnwnd.sql and instpubs.sql (sources/ beside the shared fixtures).
const ValueCase kValues[] = {
    // SQL Server 2008, checksums; clustered tables, a heap, a row per type.
    {"nw-itsligo.mdf", "SELECT COUNT(*) FROM Orders", "830"},
    {"nw-itsligo.mdf", "SELECT COUNT(*) FROM [Order Details]", "2155"},
    {"nw-itsligo.mdf", "SELECT COUNT(*) FROM Territories", "53"},
    {"nw-itsligo.mdf", "SELECT CompanyName FROM Shippers WHERE ShipperID = 2", "United Package"},
    {"nw-itsligo.mdf", "SELECT Freight FROM Orders WHERE OrderID = 10248", "32.38"},
    {"nw-itsligo.mdf", "SELECT OrderDate FROM Orders WHERE OrderID = 10249", "1996-07-05"},
    {"nw-itsligo.mdf", "SELECT ShipRegion FROM Orders WHERE OrderID = 10248", "(null)"},
    {"nw-itsligo.mdf", "SELECT ShipCity FROM Orders WHERE OrderID = 10249", "Münster"},
    {"nw-itsligo.mdf",
     "SELECT Discount FROM [Order Details] WHERE OrderID = 10250 AND ProductID = 51", "0.15"},
    {"nw-itsligo.mdf", "SELECT COUNT(*) FROM Products WHERE Discontinued = 1", "8"},
    // ntext behind a text pointer, and a case-insensitive comparison.
    {"nw-itsligo.mdf", "SELECT Notes FROM Employees WHERE EmployeeID = 1",
     "Education includes a BA in psychology from Colorado State University..."},
    {"nw-itsligo.mdf", "SELECT ShipperID FROM Shippers WHERE CompanyName = 'SPEEDY EXPRESS'", "1"},
    // SQL Server 2008 R2, created by 2000: torn-page bits, large values of the 2000 form.
    {"nw-xxxnemesis.mdf", "SELECT COUNT(*) FROM Orders", "830"},
    {"nw-xxxnemesis.mdf",
     "SELECT RTrim(TerritoryDescription) FROM Territories WHERE "
     "TerritoryID = '60601'",
     "Chicago"},
    {"nw-xxxnemesis.mdf", "SELECT LastName FROM Employees WHERE EmployeeID = 9", "Dodsworth"},
    // SQL Server 2005, created by 2000: char, varchar, money, text.
    {"pubs-anhnbt.mdf", "SELECT COUNT(*) FROM titles", "18"},
    {"pubs-anhnbt.mdf", "SELECT title FROM titles WHERE title_id = 'PC8888'",
     "Secrets of Silicon Valley"},
    {"pubs-anhnbt.mdf", "SELECT price FROM titles WHERE title_id = 'BU1032'", "19.99"},
    {"pubs-anhnbt.mdf", "SELECT pr_info FROM pub_info WHERE pub_id = '0736'",
     "This is sample text data for New Moon Books, publisher 0736..."},
    {"pubs-anhnbt.mdf", "SELECT COUNT(*) FROM authors", "23"},
    // A text of several pages behind an inner node: the script's 64,123
    // characters with its 948 line breaks as CR LF.
    {"pubs-anhnbt.mdf", "SELECT pr_info FROM pub_info WHERE pub_id = '0736'", "#65071"},
};

TEST(SqlServerDataFile, ReadsTheSampleDatabasesAsTheirScriptsWroteThem) {
    const char* dir = std::getenv("OVEX_MDF_FIXTURES");
    if (!dir || !*dir)
        GTEST_SKIP() << "set OVEX_MDF_FIXTURES to the folder of the shared .mdf fixtures";
    for (const ValueCase& tc : kValues) {
        SCOPED_TRACE(std::string(tc.file) + ": " + tc.sql);
        const std::string path = SharedFixture(tc.file);
        ASSERT_FALSE(path.empty());
        const ovextest::ComFailure f = CatchComError([&] {
            ado::_ConnectionPtr c = Open(path);
            std::string expected = tc.expected;
            std::string value = One(c, tc.sql);
            if (expected[0] == '#') {
                expected.erase(0, 1);
                value = std::to_string(value.size());
            } else if (expected.size() > 3 &&
                       expected.compare(expected.size() - 3, 3, "...") == 0) {
                expected.resize(expected.size() - 3);
                value = value.substr(0, expected.size());
            }
            EXPECT_EQ(value, expected);
        });
        EXPECT_EQ(f.description, "");
    }
}

TEST(SqlServerDataFile, ListsTheUserTablesOfEveryVersion) {
    struct Case {
        const char* file;
        std::set<std::string> tables;
    };
    const Case cases[] = {
        {"angularcrud-chandradev819.mdf", {"Employee", "tblDept"}},  // 2012
        {"elearning-biswajitmartha.mdf",
         {"ELN_Books", "ELN_LogIn", "ELN_Material",  // 2014
          "ELN_Notice", "ELN_Profiles", "ELN_Video"}},
        {"grocery-akshay646.mdf", {"carts", "orders", "products", "registration"}},  // 2016
        {"webforms-or1gani.mdf", {"Articles", "Tabl1", "Table", "Table12"}},         // 2019
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.file);
        const std::string path = SharedFixture(tc.file);
        if (path.empty())
            GTEST_SKIP() << "set OVEX_MDF_FIXTURES to the folder of the shared .mdf fixtures";
        ado::_ConnectionPtr c = Open(path);
        EXPECT_EQ(TableNames(c), tc.tables);
        for (const std::string& t : tc.tables)
            EXPECT_NO_THROW(One(c, "SELECT COUNT(*) FROM [" + t + "]")) << t;
    }
}

TEST(SqlServerDataFile, ListsNoTableTheServerToolsMadeForThemselves) {
    // pubs holds sysdiagrams, made by the tools for their diagrams and marked
    // as theirs; it is not the database's data, the script's tables are.
    const std::string path = SharedFixture("pubs-anhnbt.mdf");
    if (path.empty())
        GTEST_SKIP() << "set OVEX_MDF_FIXTURES to the folder of the shared .mdf fixtures";
    ado::_ConnectionPtr c = Open(path);
    const std::set<std::string> names = TableNames(c);
    EXPECT_EQ(names.count("sysdiagrams"), 0u);
    for (const char* table : {"authors", "discounts", "employee", "jobs", "pub_info", "publishers",
                              "roysched", "sales", "stores", "titleauthor", "titles"})
        EXPECT_EQ(names.count(table), 1u) << table;
}

TEST(SqlServerDataFile, ReadsTheMembershipDatabaseKeptInTheProject) {
    ado::_ConnectionPtr c = Open(ProjectFixture("aspnetdb-c29m.mdf"));
    const std::set<std::string> names = TableNames(c);
    const std::set<std::string> expected = {
        "aspnet_Applications",   "aspnet_Membership", "aspnet_Profile",     "aspnet_Roles",
        "aspnet_SchemaVersions", "aspnet_Users",      "aspnet_UsersInRoles"};
    EXPECT_EQ(names, expected);
    // Each installed feature is registered once, in lower case, as current.
    const std::set<std::string> features = {"common",          "health monitoring", "membership",
                                            "personalization", "profile",           "role manager"};
    ado::_RecordsetPtr rs = c->Execute(
        "SELECT Feature, IsCurrentVersion FROM aspnet_SchemaVersions", nullptr, ado::adCmdText);
    int rows = 0;
    for (; !rs->GetEOF(); rs->MoveNext(), ++rows) {
        const std::string feature =
            rs->GetFields()->GetItem(std::int32_t{0})->GetValue().ToString();
        EXPECT_TRUE(features.count(feature)) << feature;
        EXPECT_TRUE(rs->GetFields()->GetItem(std::int32_t{1})->GetValue().boolVal());
    }
    EXPECT_GE(rows, 1);
    EXPECT_EQ(One(c, "SELECT COUNT(*) FROM aspnet_Users"), "0");
}

std::string CopyTo(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(
        to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return to;
}

void Patch(const std::string& path, long offset, unsigned char mask) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(offset);
    const int c = f.get();
    f.seekp(offset);
    f.put(static_cast<char>(c ^ mask));
}

TEST(SqlServerDataFile, RefusesPagesThatFailTheirChecks) {
    ovextest::TempDir dir;
    // A byte changed in the boot page of a checksummed file.
    const std::string checksummed =
        CopyTo(ProjectFixture("aspnetdb-c29m.mdf"), dir.File("checksum.mdf"));
    Patch(checksummed, 9 * 8192 + 4000, 0x01);
    const ovextest::ComFailure bad = CatchComError([&] { Open(checksummed); });
    EXPECT_NE(bad.description.find("page 1:9 fails its checksum"), std::string::npos)
        << bad.description;

    // A sector of a torn-page file that was not written with the rest.
    const std::string shared = SharedFixture("pubs-anhnbt.mdf");
    if (shared.empty()) GTEST_SKIP() << "set OVEX_MDF_FIXTURES for the torn-page case";
    const std::string torn = CopyTo(shared, dir.File("torn.mdf"));
    Patch(torn, 9 * 8192 + 3 * 512 + 511, 0x03);
    const ovextest::ComFailure tornFailure = CatchComError([&] { Open(torn); });
    EXPECT_NE(tornFailure.description.find("page 1:9 is torn"), std::string::npos)
        << tornFailure.description;
}

}  // namespace
