// Converting Jet files into SQLite files: every table of the fixture files,
// read back through the SQLite provider, holds the values that the Jet
// provider reads from the original, dates included (years 9999 and before
// 1000 too); the output appears whole or not at all; the input is known by its
// first bytes, whatever its name.
#include "convert_to_sqlite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "ado/connection_text.h"
#include "database_source.h"
#include "sqlite_fixture.h"
#include "tool_error.h"

namespace {

using ovextool::ConvertToSqlite;

const std::string kJetDir = std::string(OVEX_TEST_DATA_DIR) + "/jet";

ado::_ConnectionPtr OpenRead(const std::string& provider, const std::string& path) {
    ado::_ConnectionPtr connection;
    connection.CreateInstance(ado::CLSID_Connection);
    connection->PutMode(ado::adModeRead);
    connection->Open(
        "Provider=" + provider + ";" + ado::ConnectionText::FormatPair("Data Source", path), "", "",
        -1);
    return connection;
}

// One value as a comparable text: numbers by value whatever their width, so a
// Jet single or 16-bit integer equals the SQLite double or integer it became.
std::string Canonical(const com::_variant_t& v) {
    char number[40];
    switch (v.vartype()) {
        case com::VT_NULL:
        case com::VT_EMPTY:
            return "NULL";
        case com::VT_I2:
        case com::VT_I4:
        case com::VT_I8:
        case com::VT_UI1:
        case com::VT_R4:
        case com::VT_R8:
        case com::VT_CY:
        case com::VT_DECIMAL:
            std::snprintf(number, sizeof number, "%.15g", v.ToDouble());
            return std::string("number:") + number;
        case com::VT_BOOL:
            return v.ToBool() ? "bool:true" : "bool:false";
        case com::VT_DATE:
            return "date:" + com::DateToCanonicalText(v.date());
        case com::VT_ARRAY | com::VT_UI1:
            return "bytes:" + std::string(v.bytes().begin(), v.bytes().end());
        default:
            return "text:" + v.ToString();
    }
}

std::vector<std::vector<std::string>> ReadAll(ado::_ConnectionPtr& connection,
                                              const std::string& table,
                                              std::vector<std::string>* names) {
    auto rs = connection->Execute("SELECT * FROM [" + table + "]", nullptr, ado::adCmdText);
    auto fields = rs->GetFields();
    names->clear();
    for (std::int32_t c = 0; c < fields->GetCount(); ++c) {
        names->push_back(fields->GetItem(c)->GetName());
    }
    std::vector<std::vector<std::string>> rows;
    while (!rs->GetEOF()) {
        std::vector<std::string> row;
        for (std::int32_t c = 0; c < fields->GetCount(); ++c) {
            row.push_back(Canonical(fields->GetItem(c)->GetValue()));
        }
        rows.push_back(row);
        rs->MoveNext();
    }
    return rows;
}

TEST(JetConvert, EveryTableReadsBackAsTheOriginal) {
    for (const char* file : {"nwind.mdb", "DateTestDatabase.mdb"}) {
        SCOPED_TRACE(file);
        ovextest::TempDir dir;
        const std::string in = kJetDir + "/" + file;
        const std::string out = dir.File("copy.sqlite");
        ovextool::ConvertSummary summary = ConvertToSqlite(in, out, false, {});

        std::vector<std::string> tables = ovextool::DatabaseSource(in).UserTables();
        ASSERT_FALSE(tables.empty());
        EXPECT_EQ(summary.tables, static_cast<int>(tables.size()));

        auto jet = OpenRead("Microsoft.Jet.OLEDB.4.0", in);
        auto sqlite = OpenRead("SQLite", out);
        long long rows = 0;
        for (const std::string& table : tables) {
            SCOPED_TRACE(table);
            std::vector<std::string> jetNames, sqliteNames;
            auto expected = ReadAll(jet, table, &jetNames);
            auto actual = ReadAll(sqlite, table, &sqliteNames);
            EXPECT_EQ(sqliteNames, jetNames);
            ASSERT_EQ(actual.size(), expected.size());
            for (std::size_t r = 0; r < expected.size(); ++r) {
                EXPECT_EQ(actual[r], expected[r]) << "row " << r;
            }
            rows += static_cast<long long>(expected.size());
        }
        EXPECT_EQ(summary.rows, rows);
    }
}

TEST(JetConvert, DatesAreStoredAsCanonicalText) {
    ovextest::TempDir dir;
    const std::string out = dir.File("nwind.sqlite");
    ConvertToSqlite(kJetDir + "/nwind.mdb", out, false, {});
    // Read the stored text itself, not the value the provider makes of it.
    auto sqlite = OpenRead("SQLite", out);
    auto rs = sqlite->Execute(
        "SELECT COUNT(*) AS n FROM Orders WHERE OrderDate IS NOT NULL AND "
        "(typeof(OrderDate) <> 'text' OR length(OrderDate) NOT IN (10, 19))",
        nullptr, ado::adCmdText);
    EXPECT_EQ(rs->GetFields()->GetItem("n")->GetValue().ToInt32(), 0);
}

// A SQL Server datetime keeps its milliseconds in the copy (PC9999 and MC3026
// of pubs were stamped by getdate(): ticks 1690242 and 1690237 of 1/300 s in
// their rows, 01:33:54.140 and 01:33:54.123); a date without a time stays the
// date alone (BU1032, '06/12/1991' in instpubs.sql).
TEST(SqlServerConvert, FractionsOfASecondAreKept) {
    const char* fixtures = std::getenv("OVEX_MDF_FIXTURES");
    if (!fixtures || !*fixtures)
        GTEST_SKIP() << "set OVEX_MDF_FIXTURES to the folder of the shared .mdf fixtures";
    ovextest::TempDir dir;
    const std::string out = dir.File("pubs.sqlite");
    ConvertToSqlite(std::string(fixtures) + "/pubs-anhnbt.mdf", out, false, {});
    auto sqlite = OpenRead("SQLite", out);
    const struct {
        const char* title;
        const char* stored;
    } cases[] = {
        {"PC9999", "2000-08-06 01:33:54.140"},
        {"MC3026", "2000-08-06 01:33:54.123"},
        {"BU1032", "1991-06-12"},
    };
    for (const auto& c : cases) {
        auto rs = sqlite->Execute(
            std::string("SELECT COUNT(*) AS n FROM titles WHERE title_id = '") + c.title +
                "' AND typeof(pubdate) = 'text' AND pubdate = '" + c.stored + "'",
            nullptr, ado::adCmdText);
        EXPECT_EQ(rs->GetFields()->GetItem("n")->GetValue().ToInt32(), 1) << c.title;
    }
}

// Texts compare on the converted file as on the Jet file: without regard to
// the case of ASCII letters (11 German customers in nwind, as mdb-export
// lists them).
TEST(JetConvert, TextsCompareAsOnTheOriginal) {
    ovextest::TempDir dir;
    const std::string out = dir.File("nwind.sqlite");
    ConvertToSqlite(kJetDir + "/nwind.mdb", out, false, {});
    for (const char* provider : {"SQLite", "Microsoft.Jet.OLEDB.4.0"}) {
        auto c = OpenRead(provider, provider[0] == 'S' ? out : kJetDir + "/nwind.mdb");
        auto rs = c->Execute("SELECT COUNT(*) AS n FROM Customers WHERE Country = 'GERMANY'",
                             nullptr, ado::adCmdText);
        EXPECT_EQ(rs->GetFields()->GetItem("n")->GetValue().ToInt32(), 11) << provider;
    }
}

TEST(JetConvert, WritesWholeOrNothing) {
    ovextest::TempDir dir;
    const std::string out = dir.File("out.sqlite");
    std::ofstream(out) << "keep me";
    // An existing file is kept unless replacing it was asked for.
    EXPECT_THROW(ConvertToSqlite(kJetDir + "/nwind.mdb", out, false, {}), ovextool::ToolError);
    EXPECT_EQ(std::filesystem::file_size(out), 7u);
    EXPECT_NO_THROW(ConvertToSqlite(kJetDir + "/nwind.mdb", out, true, {}));
    EXPECT_GT(std::filesystem::file_size(out), 7u);

    // A file that is not a Jet database leaves no output and no temporary file.
    const std::string notJet = dir.File("notjet.mdb");
    std::ofstream(notJet) << std::string(4096, 'x');
    const std::string out2 = dir.File("out2.sqlite");
    EXPECT_THROW(ConvertToSqlite(notJet, out2, false, {}), ovextool::ToolError);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2) << "only out.sqlite and notjet.mdb";
}

TEST(JetConvert, TheInputIsKnownByItsFirstBytes) {
    ovextest::TempDir dir;
    // A Jet file under another name, or none, is still read as Jet.
    for (const char* name : {"nwind.bin", "nwind"}) {
        const std::string renamed = dir.File(name);
        std::filesystem::copy_file(kJetDir + "/DateTestDatabase.mdb", renamed);
        EXPECT_EQ(
            ConvertToSqlite(renamed, dir.File(std::string(name) + ".sqlite"), false, {}).tables, 1)
            << name;
    }
    const std::string sqlite = dir.File("already.mdb");
    ovextest::WriteSqliteFile(sqlite, "CREATE TABLE t (a INTEGER);");
    const std::string text = dir.File("notes.accdb");
    std::ofstream(text) << "plain text, no database";
    const std::string out = dir.File("out.sqlite");
    const struct {
        std::string in;
        const char* message;
    } refused[] = {
        {sqlite, "is a SQLite database already"},
        {text, "is not a Jet (.mdb), Access (.accdb), SQLite or SQL Server (.mdf) database"},
        {dir.File("missing.mdb"), "Could not find file"},
    };
    for (const auto& r : refused) {
        try {
            ConvertToSqlite(r.in, out, false, {});
            ADD_FAILURE() << r.in << " was converted";
        } catch (const ovextool::ToolError& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(out)) << r.in;
    }
}

TEST(JetConvert, TheInputIsNeverItsOwnOutput) {
    ovextest::TempDir dir;
    const std::string in = dir.File("in.mdb");
    std::filesystem::copy_file(kJetDir + "/DateTestDatabase.mdb", in);
    const std::string link = dir.File("link.sqlite");
    std::filesystem::create_symlink(in, link);
    const auto size = std::filesystem::file_size(in);
    for (const std::string& out : {in, link, dir.path().string() + "/./in.mdb"}) {
        EXPECT_TRUE(ovextool::IsSameFile(in, out)) << out;
        EXPECT_THROW(ConvertToSqlite(in, out, true, {}), ovextool::ToolError) << out;
        EXPECT_EQ(std::filesystem::file_size(in), size) << out;
    }
    EXPECT_FALSE(ovextool::IsSameFile(in, dir.File("other.sqlite")));
}

}  // namespace
