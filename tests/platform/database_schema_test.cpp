// What a database holds, through Connection::OpenSchema (SQLite and Jet), and
// the one rule that picks a provider from a file's extension or first bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "ado/database_file.h"
#include "com_failure.h"
#include "jet_fixture.h"
#include "sqlite_fixture.h"

namespace {

using ado::DatabaseFileKind;
using ovextest::CatchComError;

// The provider follows from the file's content, not its name, so a path that is missing or not a
// regular file already throws in FileKindOfContent, before Open is reached.
ado::_ConnectionPtr OpenFile(const std::string& path) {
    ado::_ConnectionPtr c;
    c.CreateInstance(ado::CLSID_Connection);
    c->PutMode(ado::adModeRead);
    c->Open(ado::ConnectionTextFor(ado::FileKindOfContent(path), path), "", "", 0);
    return c;
}

// Each row of a schema recordset as "v1|v2|...".
std::vector<std::string> Rows(ado::_RecordsetPtr rs) {
    std::vector<std::string> rows;
    // Fetched once and used for every row: the fields show the recordset's current row, so they
    // follow MoveNext.
    ado::FieldsPtr fields = rs->GetFields();
    while (!rs->GetEOF()) {
        std::string row;
        for (std::int32_t c = 0; c < fields->GetCount(); ++c) {
            // The bar goes before each column except the first, so a row has no trailing bar.
            row += (c ? "|" : "") + fields->GetItem(c)->GetValue().ToString();
        }
        rows.push_back(row);
        rs->MoveNext();
    }
    return rows;
}

TEST(DatabaseFileKind, ByExtension) {
    // Case is ignored, but the leading dot is part of the extension: "mdb" without it is unknown.
    const struct {
        const char* extension;
        DatabaseFileKind kind;
    } cases[] = {
        {".mdb", DatabaseFileKind::kJet},        {".MDB", DatabaseFileKind::kJet},
        {".accdb", DatabaseFileKind::kAce},      {".AccDb", DatabaseFileKind::kAce},
        {".mdf", DatabaseFileKind::kSqlServer},  {".sqlite", DatabaseFileKind::kSqlite},
        {".SQLITE3", DatabaseFileKind::kSqlite}, {".db", DatabaseFileKind::kUnknown},
        {"mdb", DatabaseFileKind::kUnknown},     {"", DatabaseFileKind::kUnknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ado::FileKindOfExtension(c.extension), c.kind) << c.extension;
    }
}

TEST(DatabaseFileKind, ByFirstBytes) {
    // Builds a Jet-style header: four lead bytes, the name, a NUL, and the version byte at offset
    // 0x14. The names used here have 15 characters, so 4 + 15 + 1 = 20 = 0x14 and the first resize
    // adds nothing; a longer name would be cut there.
    auto jet = [](const char* name, unsigned char version) {
        // The length is needed because the literal starts with a NUL, at which the plain
        // constructor would stop and give an empty string.
        std::string head("\x00\x01\x00\x00", 4);
        head += name;
        head.push_back('\0');
        head.resize(0x14, '\0');
        head.push_back(static_cast<char>(version));
        head.resize(ado::kFileHeaderSize, '\0');
        return head;
    };
    std::string mdf(ado::kFileHeaderSize, '\0');
    mdf[0] = 1, mdf[1] = 15, mdf[36] = 1;  // file header page: page 0 of file 1
    std::string mdfPageOne = mdf;
    // Differs from the accepted header in this one byte, so the refusal rests on the page number
    // alone.
    mdfPageOne[32] = 1;
    // The SQLite head also needs its explicit length: 15 characters, a NUL and two more bytes make
    // 18. The text case holds the Jet name at offset 0 instead of 4, so finding the name somewhere
    // in the head is not enough.
    const struct {
        const char* what;
        std::string head;
        DatabaseFileKind kind;
    } cases[] = {
        {"Jet 3", jet("Standard Jet DB", 0), DatabaseFileKind::kJet},
        {"Jet 4", jet("Standard Jet DB", 1), DatabaseFileKind::kJet},
        {"ACE 12", jet("Standard ACE DB", 2), DatabaseFileKind::kAce},
        {"ACE 17", jet("Standard ACE DB", 6), DatabaseFileKind::kAce},
        {"MS Money", jet("MSISAM Database", 1), DatabaseFileKind::kUnknown},
        {"SQLite", std::string("SQLite format 3\0\x10\x00", 18), DatabaseFileKind::kSqlite},
        {"SQLite, cut short", "SQLite format", DatabaseFileKind::kUnknown},
        {"SQL Server", mdf, DatabaseFileKind::kSqlServer},
        {"SQL Server page 1", mdfPageOne, DatabaseFileKind::kUnknown},
        {"text", "Standard Jet DB, or so it says", DatabaseFileKind::kUnknown},
        {"empty", "", DatabaseFileKind::kUnknown},
    };
    for (const auto& c : cases) {
        // The size is passed as it is, so the short and empty heads check that a header of fewer
        // bytes than expected gives kUnknown.
        EXPECT_EQ(ado::FileKindOfHeader(reinterpret_cast<const unsigned char*>(c.head.data()),
                                        c.head.size()),
                  c.kind)
            << c.what;
    }
}

TEST(DatabaseFileKind, ByContentReadsOnlyRegularFiles) {
    ovextest::TempDir dir;
    // The extension says Jet while the content is SQLite, so only a check of the bytes gives the
    // right kind.
    const std::string sqlite = dir.File("renamed.mdb");
    ovextest::WriteSqliteFile(sqlite, "CREATE TABLE t (a INTEGER);");
    EXPECT_EQ(ado::FileKindOfContent(sqlite), DatabaseFileKind::kSqlite);
    EXPECT_EQ(ado::FileKindOfContent(ovextest::JetFixture("nwind.mdb")), DatabaseFileKind::kJet);
    const std::string empty = dir.File("empty.sqlite");
    // Opening the stream creates the file with no bytes in it. That is an unknown kind, not a
    // failure like the paths below.
    std::ofstream(empty).close();
    EXPECT_EQ(ado::FileKindOfContent(empty), DatabaseFileKind::kUnknown);

    // A FIFO would block the first read; it is refused before any.
    const std::string fifo = dir.File("fifo.sqlite");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* text;
    } failures[] = {
        {dir.File("missing.mdb"), "Could not find file '"},
        {fifo, "': not a regular file."},
        {dir.path().string(), "': not a regular file."},
    };
    for (const auto& f : failures) {
        const ovextest::ComFailure failure = CatchComError([&] { ado::FileKindOfContent(f.path); });
        EXPECT_EQ(failure.hr, com::E_FAIL) << f.path;
        EXPECT_NE(failure.description.find(f.text), std::string::npos) << failure.description;
        // The path must appear in the message as well, so that a user can tell which file was
        // meant.
        EXPECT_NE(failure.description.find(f.path), std::string::npos) << failure.description;
    }
}

// A directory or FIFO under a database's name is the same failure whichever
// provider its extension picks, and a FIFO holds none of them.
TEST(DatabaseFileKind, EveryProviderRefusesWhatIsNotARegularFile) {
    ovextest::TempDir dir;
    for (const char* extension : {".mdb", ".accdb", ".mdf", ".sqlite"}) {
        const std::string folder = dir.File(std::string("folder") + extension);
        const std::string fifo = dir.File(std::string("fifo") + extension);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Taken from the extension because reading the content would throw on these paths itself,
        // and no provider's own Open would be tested.
        const DatabaseFileKind kind = ado::FileKindOfExtension(extension);
        for (const std::string& path : {folder, fifo}) {
            const ovextest::ComFailure failure = CatchComError([&] {
                ado::_ConnectionPtr c;
                c.CreateInstance(ado::CLSID_Connection);
                c->PutMode(ado::adModeRead);
                c->Open(ado::ConnectionTextFor(kind, path), "", "", 0);
            });
            EXPECT_EQ(failure.hr, com::E_FAIL) << path;
            // The whole text is compared, not a fragment, so the providers can't drift apart in
            // wording.
            EXPECT_EQ(failure.description,
                      "Could not open file '" + path + "': not a regular file.")
                << path;
        }
    }
}

TEST(OpenSchema, SqliteListsUserTablesAndTheirColumns) {
    ovextest::TempDir dir;
    const std::string path = dir.File("schema.sqlite");
    // The doubled quotes are SQL escaping: the table's name is Alpha "quoted", with real quotes in
    // it. It is created after Zeta but listed before it below, so the listing does not follow
    // creation order.
    ovextest::WriteSqliteFile(
        path,
        "CREATE TABLE Zeta (Id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Day DATE);"
        "CREATE TABLE \"Alpha \"\"quoted\"\"\" (Amount CURRENCY, Flag BOOLEAN, Raw BLOB, x);"
        "CREATE VIEW V AS SELECT Name FROM Zeta;"
        "INSERT INTO Zeta (Name) VALUES ('a');");  // AUTOINCREMENT adds sqlite_sequence
    ado::_ConnectionPtr c = OpenFile(path);

    EXPECT_EQ(Rows(c->OpenSchema(ado::adSchemaTables)),
              (std::vector<std::string>{"Alpha \"quoted\"|TABLE", "Zeta|TABLE"}));
    // Each row is table, column, position counted from 1 within its table, and the variant type
    // number. A BLOB is 8209 = 8192 + 17, an array of bytes, and x, declared without a type, gives
    // 0 (empty).
    EXPECT_EQ(Rows(c->OpenSchema(ado::adSchemaColumns)), (std::vector<std::string>{
                                                             "Alpha \"quoted\"|Amount|1|6",
                                                             "Alpha \"quoted\"|Flag|2|11",
                                                             "Alpha \"quoted\"|Raw|3|8209",
                                                             "Alpha \"quoted\"|x|4|0",
                                                             "Zeta|Id|1|3",
                                                             "Zeta|Name|2|8",
                                                             "Zeta|Day|3|7",
                                                         }));
    // The table is found regardless of case, but its name comes back as the caller spelled it, not
    // as stored.
    EXPECT_EQ(Rows(c->OpenSchema(ado::adSchemaColumns, "zeta")),
              (std::vector<std::string>{"zeta|Id|1|3", "zeta|Name|2|8", "zeta|Day|3|7"}));

    // Not a user table: absent, internal or a view is not listed.
    for (const char* table : {"Missing", "sqlite_master", "sqlite_sequence"}) {
        // A name that is not listed fails the call instead of giving an empty recordset, so a
        // caller can tell it from a table that was found.
        EXPECT_EQ(CatchComError([&] { c->OpenSchema(ado::adSchemaColumns, table); }).hr,
                  com::DB_E_NOTABLE)
            << table;
    }
    // The cast makes a schema number other than the two used above; it is refused as unsupported,
    // not answered with no rows.
    EXPECT_EQ(CatchComError([&] { c->OpenSchema(static_cast<ado::SchemaEnum>(12)); }).hr,
              com::DB_E_NOTSUPPORTED);
    c->Close();
    // A closed connection object still exists and can be called, but reports that it is closed.
    EXPECT_EQ(CatchComError([&] { c->OpenSchema(ado::adSchemaTables); }).hr,
              com::ADO_E_OBJECT_CLOSED);
}

TEST(OpenSchema, JetListsTheCatalogAndReadsColumnsOfOneTable) {
    // Names as mdb-tables lists them; columns as mdb-schema shows them. The
    // order is the catalog's row order, in which a moved catalog row counts
    // where its slot is (mdb-tables puts it where it moved to), so the names
    // are compared as a set.
    ado::_ConnectionPtr c = OpenFile(ovextest::JetFixture("nwind.mdb"));
    std::vector<std::string> tables = Rows(c->OpenSchema(ado::adSchemaTables));
    std::sort(tables.begin(), tables.end());
    // Only the order is given up by sorting: a missing, extra or repeated table still makes the
    // lists differ.
    EXPECT_EQ(tables,
              (std::vector<std::string>{"Categories|TABLE", "Customers|TABLE", "Employees|TABLE",
                                        "Order Details|TABLE", "Orders|TABLE", "Products|TABLE",
                                        "Shippers|TABLE", "Suppliers|TABLE", "Umsätze|TABLE"}));
    // As with SQLite, the name matches in any case and is returned as asked for.
    EXPECT_EQ(Rows(c->OpenSchema(ado::adSchemaColumns, "SHIPPERS")),
              (std::vector<std::string>{"SHIPPERS|ShipperID|1|3", "SHIPPERS|CompanyName|2|8",
                                        "SHIPPERS|Phone|3|8"}));
    // MSysObjects is Jet's own catalog table, refused with the same code as SQLite's internal
    // tables.
    EXPECT_EQ(CatchComError([&] { c->OpenSchema(ado::adSchemaColumns, "MSysObjects"); }).hr,
              com::DB_E_NOTABLE);
}

}  // namespace
