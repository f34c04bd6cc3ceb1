// The Jet provider on public Jet 4 and ACE files: every row of every table is
// read (also after columns were deleted or added, and rows moved to other
// pages), ACE types come out in their documented form, and files locked by a
// password or encrypted are refused. Expected values were read from the same
// files with independent readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "com/variant.h"
#include "jet_fixture.h"
#include "sqlite_fixture.h"

namespace {

using ovextest::JetPublicFixture;
using ovextest::OpenJet;

// A value's text; bytes as they are.
std::string Text(const com::_variant_t& v) {
    if (v.IsNull()) return "NULL";
    if (v.vartype() == (com::VT_ARRAY | com::VT_UI1)) {
        const auto& bytes = v.bytes();
        return std::string(bytes.begin(), bytes.end());
    }
    return v.ToString();
}

// The rows of a query, each as its values' texts joined by '|'.
std::vector<std::string> Rows(const std::string& file, const std::string& sql) {
    auto c = OpenJet(JetPublicFixture(file));
    auto rs = c->Execute(sql, nullptr, ado::adCmdText);
    std::vector<std::string> rows;
    const std::int32_t columns = rs->GetFields()->GetCount();
    for (; !rs->GetEOF(); rs->MoveNext()) {
        std::string row;
        for (std::int32_t i = 0; i < columns; ++i) row += (i ? "|" : "") + Text(rs->ValueAt(i));
        rows.push_back(row);
    }
    return rows;
}

struct CountCase {
    const char* file;
    const char* table;
    std::size_t rows;  // as the table's definition counts them
};

TEST(JetPublicFiles, EveryRowOfEveryTableIsRead) {
    const CountCase cases[] = {
        // Rows that store more columns than the table now has.
        {"jackcess__V2000_delColTestV2000.mdb", "Table1", 2},
        {"jackcess__V2000_indexTestV2000.mdb", "Table1", 4},
        {"jackcess__V2000_indexTestV2000.mdb", "Table2", 3},
        {"jackcess__V2000_indexTestV2000.mdb", "Table3", 4},
        // Two of them moved to other pages.
        {"jackcess__V2000_overflowTestV2000.mdb", "Table1", 7},
        {"mdb-reader__password_data_V2003_no-password.mdb", "Table1", 3},
        {"jackcess__V2010_testEmoticonsV2010.accdb", "data", 80},
        {"jackcess__V2019_extDateTestV2019.accdb", "Table1", 9},
        {"jackcess__V2010_complexDataTestV2010.accdb", "Table1", 4},
        {"mdb-reader__V2016_attachments.accdb", "Table1", 3},
        {"mdb-reader__V2016_attachments.accdb", "Table1.Attachments", 4},
        {"mdb-reader__V2016_bigint.accdb", "Table", 1},
        {"mdb-reader__V2016_currency.accdb", "Table", 1},
        {"mdb-reader__V2016_longtext.accdb", "Table1", 1},
        {"mdb-reader__V2016_withdeletedcol.accdb", "Table1", 1},
        {"mdb-reader__V2016_withinsertedcol.accdb", "Table1", 1},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.file) + " " + tc.table);
        const auto rows = Rows(tc.file, std::string("SELECT COUNT(*) FROM [") + tc.table + "]");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], std::to_string(tc.rows));
    }
}

struct ValueCase {
    const char* file;
    const char* sql;
    std::vector<std::string> rows;  // in any order
};

TEST(JetPublicFiles, ValuesMatchTheIndependentReaders) {
    const ValueCase cases[] = {
        // A deleted fixed and a deleted variable column between the live ones.
        {"jackcess__V2000_delColTestV2000.mdb",
         "SELECT id, id2, data, data2 FROM Table1",
         {"0|2|foo|foo2", "3|5|bar|bar2"}},
        {"jackcess__V2000_indexTestV2000.mdb",
         "SELECT id, otherfk1, otherfk2, data, otherfk3 FROM Table1",
         {"0|0|10|baz0|0", "1|1|11|baz11|0", "2|1|11|baz11-2|0", "3|2|13|baz13|0"}},
        // Rows 3 and 5 are read from the pages they moved to.
        {"jackcess__V2000_overflowTestV2000.mdb",
         "SELECT data1, data3, data4, data7, data9 FROM Table1",
         {"row1col1|NULL|NULL|NULL|NULL", "row2col1|row2col3|NULL|NULL|NULL",
          "NULL|row3col3|NULL|NULL|row3col9", "row4col1|row4col2|NULL|NULL|NULL",
          "NULL|row5col2|NULL|NULL|NULL", "NULL|row6col2|row6col3|NULL|NULL",
          "row7col1|NULL|NULL|row7col7|NULL"}},
        // A column deleted, and one re-added after the others (its number is the highest).
        {"mdb-reader__V2016_withdeletedcol.accdb",
         "SELECT col1, col2, col3, col5, col6, col7, col8 FROM Table1",
         {"0|1|2|4|5|6|7"}},
        // A Yes/No column inserted after the row was written reads as false.
        {"mdb-reader__V2016_withinsertedcol.accdb",
         "SELECT col1, col2, col3 FROM Table1",
         {"True|True|False"}},
        {"mdb-reader__V2016_bigint.accdb", "SELECT ID, Numeric FROM [Table]", {"1|42"}},
        {"mdb-reader__V2016_currency.accdb", "SELECT ID, Money FROM [Table]", {"1|42"}},
        {"mdb-reader__V2016_longtext.accdb",
         "SELECT LENGTH(LongText), SUBSTR(LongText, 4971) FROM Table1",
         {"5000|cumsan et iusto odio dignissim"}},
        // Date/Time Extended keeps its 100 ns units.
        {"jackcess__V2019_extDateTestV2019.accdb",
         "SELECT ID, DateExt FROM Table1 WHERE ID IN (1, 5, 6, 8)",
         {"1|2020-06-17 00:00:00.0000000", "5|NULL", "6|2021-06-14 22:45:12.3456789",
          "8|0100-06-14 12:45:00.1234567"}},
        // A calculated column holds the value its wrapper holds (43999 in row 1), NULL
        // for an empty one.
        {"jackcess__V2019_extDateTestV2019.accdb",
         "SELECT ID FROM Table1 WHERE DateNormalCalc = #06/17/2020# OR DateNormalCalc IS NULL",
         {"1", "5"}},
        // Complex columns hold their values joined by "; ", attachments their file names.
        {"mdb-reader__V2016_attachments.accdb",
         "SELECT ID, Attachments FROM Table1",
         {"1|NULL", "2|attachment1.txt", "3|attachment1.txt; attachment2.txt; attachment3.txt"}},
        // Each attachment column's files as a table of their own: name, type, the
        // file's bytes, and the owning row's value id.
        {"mdb-reader__V2016_attachments.accdb",
         "SELECT FileName, FileType, FileData, [_Field1] FROM [Table1.Attachments]",
         {"attachment1.txt|txt|Attachment 1|2", "attachment1.txt|txt|Attachment 1|3",
          "attachment2.txt|txt|Attachment 2|3", "attachment3.txt|txt|Attachment 3|3"}},
        {"jackcess__V2010_complexDataTestV2010.accdb",
         "SELECT id, [multi-value-data] FROM Table1",
         {"row1|NULL", "row2|value1; value4", "row3|value1; value2; value3; value4", "row4|NULL"}},
        {"mdb-reader__password_data_V2003_no-password.mdb",
         "SELECT ID, Data FROM Table1",
         {"1|One", "2|Two", "3|Three"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.file) + ": " + tc.sql);
        auto rows = Rows(tc.file, tc.sql);
        auto expected = tc.rows;
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
    }
}

// Each row's text is "a", the character whose code is its key (all outside
// the Basic Multilingual Plane, stored as surrogate pairs), and "a".
TEST(JetPublicFiles, CharactersOutsideTheBasicPlaneAreDecodedExactly) {
    auto c = OpenJet(JetPublicFixture("jackcess__V2010_testEmoticonsV2010.accdb"));
    auto rs = c->Execute("SELECT key, data FROM data", nullptr, ado::adCmdText);
    int rows = 0;
    for (; !rs->GetEOF(); rs->MoveNext(), ++rows) {
        const std::uint32_t key = static_cast<std::uint32_t>(rs->ValueAt(0).ToInt32());
        ASSERT_GE(key, 0x10000u);
        std::string expected = "a";
        expected += static_cast<char>(0xF0 | (key >> 18));
        expected += static_cast<char>(0x80 | ((key >> 12) & 0x3F));
        expected += static_cast<char>(0x80 | ((key >> 6) & 0x3F));
        expected += static_cast<char>(0x80 | (key & 0x3F));
        expected += "a";
        EXPECT_EQ(rs->ValueAt(1).ToString(), expected) << key;
    }
    EXPECT_EQ(rows, 80);
}

// A column and an index whose names hold a character outside the Basic
// Multilingual Plane: the bigint file with its column "Numeric" and the index
// of the same name renamed in place to U+1F600 and "meric" (the same seven
// UTF-16 units), in the table definition page.
TEST(JetPublicFiles, NamesOutsideTheBasicPlaneAreDecodedExactly) {
    std::ifstream in(JetPublicFixture("mdb-reader__V2016_bigint.accdb"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from("N\0u\0m\0e\0r\0i\0c\0", 14);
    const std::string to("\x3D\xD8\x00\xDEm\0e\0r\0i\0c\0", 14);
    int renamed = 0;
    for (std::size_t at = bytes.find(from); at != std::string::npos;
         at = bytes.find(from, at + 1)) {
        if (bytes[at / 4096 * 4096] != 0x02) continue;  // table definition pages only
        bytes.replace(at, from.size(), to);
        ++renamed;
    }
    ASSERT_EQ(renamed, 2);
    ovextest::TempDir dir;
    const std::string path = dir.File("renamed.accdb");
    std::ofstream(path, std::ios::binary) << bytes;

    auto c = OpenJet(path);
    auto rs = c->Execute("SELECT * FROM [Table]", nullptr, ado::adCmdText);
    EXPECT_EQ(rs->GetFields()->GetItem(1)->GetName(), "\xF0\x9F\x98\x80meric");
    EXPECT_EQ(rs->ValueAt(1).ToInt32(), 42);
    // The mirror names its indexes after table and index.
    rs = c->Execute("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name", nullptr,
                    ado::adCmdText);
    std::vector<std::string> indexes;
    for (; !rs->GetEOF(); rs->MoveNext()) indexes.push_back(rs->ValueAt(0).ToString());
    EXPECT_EQ(indexes,
              (std::vector<std::string>{"Table.PrimaryKey", "Table.\xF0\x9F\x98\x80meric"}));
}

TEST(JetPublicFiles, AccessFilesOpenUnderTheirOwnProviderName) {
    ado::_ConnectionPtr c;
    c.CreateInstance(ado::CLSID_Connection);
    c->PutMode(ado::adModeRead);
    c->Open("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" +
                JetPublicFixture("mdb-reader__V2016_bigint.accdb"),
            "", "", 0);
    auto rs = c->Execute("SELECT Numeric FROM [Table]", nullptr, ado::adCmdText);
    EXPECT_EQ(rs->ValueAt(0).ToInt32(), 42);
}

TEST(JetPublicFiles, ProtectedFilesAreRefusedWithoutBeingRead) {
    struct Case {
        const char* file;
        const char* what;
    };
    const Case cases[] = {
        {"mdb-reader__password_data_V2003_with-password.mdb", "password-protected"},
        {"mdb-reader__encryption_data_office-agile-4.2.accdb", "encrypted"},
    };
    for (const auto& tc : cases) {
        const std::string path = JetPublicFixture(tc.file);
        try {
            OpenJet(path);
            ADD_FAILURE() << "opened " << tc.file;
        } catch (const com::_com_error& e) {
            EXPECT_EQ(e.Error(), com::E_FAIL) << tc.file;
            EXPECT_EQ(e.Description(), "The database '" + path + "' is " + tc.what +
                                           " and cannot be opened without its password.");
        }
    }
}

}  // namespace
