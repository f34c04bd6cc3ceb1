// Connection and recordset objects over the SQLite provider: opening by
// provider name, walking results, field lookup, and the errors of closed
// objects and missing rows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "ado/connection_text.h"
#include "sqlite_fixture.h"

namespace {

using ado::_ConnectionPtr;
using ado::_RecordsetPtr;

// Gives each test its own database file and a connection opened for reading. Tests rely on the
// exact rows: three of them, with a NULL Price in row 2 only. Members are destroyed in reverse
// order, so conn_ is released before dir_.
class RecordsetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("walk.db");
        ovextest::WriteSqliteFile(path_,
                                  "CREATE TABLE Items (Id INTEGER, Name TEXT, Price REAL);"
                                  "INSERT INTO Items VALUES (1, 'one', 1.5);"
                                  "INSERT INTO Items VALUES (2, 'two', NULL);"
                                  "INSERT INTO Items VALUES (3, 'three', 3.25);");
        ASSERT_EQ(conn_.CreateInstance(ado::CLSID_Connection), com::S_OK);
        // The mode has to be set before Open; on an open connection PutMode raises
        // ADO_E_OBJECT_OPEN.
        conn_->PutMode(ado::adModeRead);
        conn_->Open("Provider=SQLite;" + ado::ConnectionText::FormatPair("Data Source", path_), "",
                    "", 0);
    }

    _RecordsetPtr Run(const std::string& sql) {
        return conn_->Execute(sql, nullptr, ado::adCmdText);
    }

    ovextest::TempDir dir_;
    std::string path_;
    _ConnectionPtr conn_;
};

// Turns a raised COM error into its code, so that a test can compare it in one expression. S_OK
// means nothing was thrown; an exception of another type passes through and fails the test.
com::HRESULT CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const com::_com_error& e) {
        return e.Error();
    }
    return com::S_OK;
}

TEST_F(RecordsetTest, CountsRowsAndRewindsWithoutRunningTheQueryAgain) {
    std::vector<std::string> seen;
    // Records the text of each statement the connection runs; a rewind that ran the query again
    // would add a second entry.
    conn_->SetStatementTrace([&](const std::string& sql) { seen.push_back(sql); });
    _RecordsetPtr rs = Run("SELECT Id, Name FROM Items ORDER BY Id");
    int rows = 0;
    while (!rs->GetEOF()) {
        ++rows;
        rs->MoveNext();
    }
    EXPECT_EQ(rows, 3);
    rs->MoveFirst();
    EXPECT_FALSE(rs->GetEOF());
    // The walk above ended at EOF, so reading Id 1 shows that MoveFirst brings back the first row
    // and not just a cleared EOF flag.
    EXPECT_EQ(rs->GetFields()->GetItem("Id")->GetValue().lVal(), 1);
    EXPECT_EQ(seen, std::vector<std::string>{"SELECT Id, Name FROM Items ORDER BY Id"});
}

TEST_F(RecordsetTest, FieldsAreFoundIgnoringCaseAndKeepTheirSpelling) {
    // Row 2 has both a text and a NULL, so one row covers found values and IsNull.
    _RecordsetPtr rs = Run("SELECT Id, Name, Price FROM Items WHERE Id = 2");
    ado::FieldsPtr fields = rs->GetFields();
    EXPECT_EQ(fields->GetCount(), 3);
    EXPECT_EQ(fields->GetItem("name")->GetValue().bstrVal(), "two");
    EXPECT_EQ(fields->GetItem("NAME")->GetName(), "Name");
    EXPECT_TRUE(fields->GetItem("price")->GetValue().IsNull());
    EXPECT_EQ(rs->FindColumn("pRiCe"), 2);
    EXPECT_EQ(rs->FindColumn("Missing"), -1);
    ASSERT_NE(rs->FindValue("nAmE"), nullptr);
    EXPECT_EQ(rs->FindValue("nAmE")->bstrVal(), "two");
    // An unknown or null name gives a null pointer here, while GetItem raises for a name it cannot
    // find.
    EXPECT_EQ(rs->FindValue("Missing"), nullptr);
    EXPECT_EQ(rs->FindValue(nullptr), nullptr);
    EXPECT_EQ(CodeOf([&] { fields->GetItem("Missing"); }), com::ADO_E_ITEM_NOT_FOUND);
    // Positions count from 0, so with three columns 3 is the first one outside.
    EXPECT_EQ(CodeOf([&] { fields->GetItem(3); }), com::ADO_E_ITEM_NOT_FOUND);

    // By position, a field reads as by name.
    for (const char* name : {"Id", "Name", "Price"}) {
        // Every member is compared, including those the column's type does not use, so both ways
        // of reading must leave those equal too.
        ado::FieldView byName;
        ASSERT_TRUE(rs->FindField(name, &byName)) << name;
        const ado::FieldView byPosition = rs->FieldAt(rs->FindColumn(name));
        EXPECT_EQ(byPosition.type, byName.type) << name;
        EXPECT_EQ(byPosition.integer, byName.integer) << name;
        EXPECT_EQ(byPosition.real, byName.real) << name;
        EXPECT_EQ(byPosition.text, byName.text) << name;
        EXPECT_EQ(byPosition.column, byName.column) << name;
    }
    EXPECT_EQ(CodeOf([&] { rs->FieldAt(3); }), com::ADO_E_ITEM_NOT_FOUND);
    EXPECT_EQ(CodeOf([&] { rs->FieldAt(-1); }), com::ADO_E_ITEM_NOT_FOUND);
}

// The forms that throw nothing answer false, or read nothing, wherever FieldAt
// would fail, and read numbers until a column holds another kind.
TEST_F(RecordsetTest, ReadsThatThrowNothingStopWhereFieldAtFails) {
    // The single row is 2, 'two', NULL, 7: an integer, a text, a NULL and a computed integer at
    // positions 0 to 3.
    _RecordsetPtr rs = Run("SELECT Id, Name, Price, 7 AS Seven FROM Items WHERE Id = 2");
    ado::FieldView view;
    EXPECT_TRUE(rs->ReadFieldAt(1, &view));
    EXPECT_EQ(view.type, com::VT_BSTR);
    EXPECT_EQ(view.text, "two");
    EXPECT_FALSE(rs->ReadFieldAt(4, &view));
    EXPECT_FALSE(rs->ReadFieldAt(-1, &view));

    double reals[4] = {0, 0, 0, 0};
    // Column positions in the order they are read: Price (NULL) stores -1.5, Id stores 2.0, Seven
    // stores 7.0, and Name is a text, so the count stays at 3.
    const std::int32_t numbers[] = {2, 0, 3, 1};
    // NULL gives the marker, integers their value; the text stops the read.
    EXPECT_EQ(rs->ReadRealsAt(numbers, 4, -1.5, reals), 3u);
    EXPECT_EQ(reals[0], -1.5);
    EXPECT_EQ(reals[1], 2.0);
    EXPECT_EQ(reals[2], 7.0);
    // Column 0 is read before position 4 is refused, so the count is 1: it tells how many leading
    // entries were filled.
    const std::int32_t outside[] = {0, 4};
    EXPECT_EQ(rs->ReadRealsAt(outside, 2, 0, reals), 1u);
    EXPECT_EQ(rs->ReadRealsAt(numbers, 0, 0, reals), 0u);

    // Only one row matched, so this moves to EOF, where there is no row to read.
    rs->MoveNext();
    EXPECT_FALSE(rs->ReadFieldAt(0, &view));
    EXPECT_EQ(rs->ReadRealsAt(numbers, 1, 0, reals), 0u);
    _RecordsetPtr closed = Run("SELECT Id FROM Items");
    closed->Close();
    EXPECT_FALSE(closed->ReadFieldAt(0, &view));
    // Starts at the second entry, column 0, because this result has only one column. Starting at
    // column 2 would give 0 for being outside the result and prove nothing about the closed state.
    EXPECT_EQ(closed->ReadRealsAt(numbers + 1, 1, 0, reals), 0u);
    // This recordset is never closed itself; only its connection is. It comes last because no
    // statement can run after that.
    _RecordsetPtr gone = Run("SELECT Id FROM Items");
    conn_->Close();
    EXPECT_FALSE(gone->ReadFieldAt(0, &view));
    EXPECT_EQ(gone->ReadRealsAt(numbers + 1, 1, 0, reals), 0u);
}

// A column kept from an earlier result of the same query is confirmed only
// when FindColumn would surely give it: exact spelling, unique names.
TEST_F(RecordsetTest, ColumnsNamedOnlyWhenFindColumnWouldGiveThem) {
    _RecordsetPtr rs = Run("SELECT Id, Name, Price FROM Items");
    const char* const names[] = {"Price", "Id"};
    // Entries pair up by index with names: Price is column 2 and Id is column 0.
    const std::int32_t found[] = {2, 0};
    EXPECT_TRUE(rs->HasColumnsNamed(found, names, 2));
    EXPECT_TRUE(rs->HasColumnsNamed(found, names, 0));
    // Most rows alter one half of the accepted pair "Price" and 2, so each refusal has a single
    // cause.
    const struct {
        const char* what;
        const char* name;
        std::int32_t column;
    } refused[] = {
        {"another column", "Price", 1},
        {"case ignored", "price", 2},
        {"a longer name", "Prices", 2},
        {"a shorter name", "Pric", 2},
        {"outside the result", "Price", 3},
        {"not found", "Price", -1},
        {"no name", nullptr, 2},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(rs->HasColumnsNamed(&c.column, &c.name, 1)) << c.what;
    }
    // Id is column 0 and again column 2. The pair passed is "Id" with 0, the very column
    // FindColumn gives, and it is still refused because the name is not unique.
    _RecordsetPtr twice = Run("SELECT Id, Name, Id FROM Items");
    EXPECT_FALSE(twice->HasColumnsNamed(found + 1, names + 1, 1)) << "a name two columns share";
    rs->Close();
    EXPECT_FALSE(rs->HasColumnsNamed(found, names, 2)) << "closed";
}

// Lookups in any order find their column, and a name that two columns share
// always finds the first of them, whatever was looked up before.
TEST_F(RecordsetTest, LookupsInAnyOrderFindTheFirstColumnOfAName) {
    struct Lookup {
        const char* name;
        std::int32_t column;
    };
    // In the second query the fourth column's name differs from the first's only in case, so every
    // spelling of it must give 0 and never 3, also right after lookups of later columns.
    const struct {
        const char* sql;
        std::vector<Lookup> lookups;
    } kCases[] = {
        {"SELECT Name, Id, Price FROM Items WHERE Id = 2",
         {{"Price", 2},
          {"NAME", 0},
          {"price", 2},
          {"id", 1},
          {"Id", 1},
          {"Missing", -1},
          {"name", 0}}},
        {"SELECT Name, Id, Price, Id * 10 AS name FROM Items WHERE Id = 2",
         {{"Price", 2},
          {"NAME", 0},
          {"id", 1},
          {"name", 0},
          {"Id", 1},
          {"price", 2},
          {"Name", 0},
          {"Name", 0},
          {"Missing", -1},
          {"ID", 1}}},
    };
    for (const auto& c : kCases) {
        _RecordsetPtr rs = Run(c.sql);
        // One buffer holds every name in turn: a name's address alone says
        // nothing about which column it names.
        char buffer[16];
        // Each name is looked up twice, from its literal and from the buffer. The buffer takes at
        // most 15 characters and the NUL, so a longer name added to the cases needs a larger one.
        for (const Lookup& lookup : c.lookups) {
            EXPECT_EQ(rs->FindColumn(lookup.name), lookup.column) << c.sql << " / " << lookup.name;
            std::strcpy(buffer, lookup.name);
            EXPECT_EQ(rs->FindColumn(buffer), lookup.column) << c.sql << " / " << buffer;
        }
        // Checks the value as well as the position: column 0 holds 'two', while the fourth column
        // of the second query would give 20.
        EXPECT_EQ(rs->GetFields()->GetItem("name")->GetValue().bstrVal(), "two") << c.sql;
    }
}

// The same text run again after another connection changed the table: the
// very next result has the table's new columns, with their own kinds.
TEST_F(RecordsetTest, ATextRunAgainAfterTheTableChangedHasItsNewColumns) {
    // With SELECT * the columns come from the table and not from the text, so the same text must
    // give a different shape once the table changes. Row 3 is used because its Price is not NULL.
    const std::string sql = "SELECT * FROM Items WHERE Id = 3";
    _RecordsetPtr before = Run(sql);
    EXPECT_EQ(before->GetFields()->GetCount(), 3);
    before->Close();
    ovextest::WriteSqliteFile(path_,
                              "ALTER TABLE Items ADD COLUMN Stock INTEGER DEFAULT 7;"
                              "ALTER TABLE Items RENAME COLUMN Price TO Cost;");
    _RecordsetPtr after = Run(sql);
    // Renaming keeps Price's position, so Cost is at 2, and Stock is added at the end. The
    // existing row reads the default 7 for it.
    ASSERT_EQ(after->GetFields()->GetCount(), 4);
    EXPECT_EQ(after->GetFields()->GetItem(2)->GetName(), "Cost");
    EXPECT_EQ(after->GetFields()->GetItem("Cost")->GetValue().dblVal(), 3.25);
    EXPECT_EQ(after->GetFields()->GetItem("Stock")->GetValue().lVal(), 7);
    EXPECT_EQ(after->FindColumn("Price"), -1);
}

TEST_F(RecordsetTest, UseWithoutACurrentRowOrAfterCloseRaises) {
    // No row matches, so the result is at its beginning and its end at once.
    _RecordsetPtr empty = Run("SELECT Id FROM Items WHERE Id > 99");
    EXPECT_TRUE(empty->GetEOF());
    EXPECT_TRUE(empty->GetBOF());
    EXPECT_EQ(CodeOf([&] { empty->MoveNext(); }), com::ADO_E_BOF_OR_EOF);
    EXPECT_EQ(CodeOf([&] { empty->GetFields()->GetItem("Id")->GetValue(); }),
              com::ADO_E_BOF_OR_EOF);
    EXPECT_EQ(CodeOf([&] { empty->ValueAt(0); }), com::ADO_E_BOF_OR_EOF);
    // The column exists, so the missing row is raised as an error; a null pointer stands for an
    // unknown name.
    EXPECT_EQ(CodeOf([&] { empty->FindValue("Id"); }), com::ADO_E_BOF_OR_EOF);
    EXPECT_EQ(CodeOf([&] { empty->FieldAt(0); }), com::ADO_E_BOF_OR_EOF);

    _RecordsetPtr rs = Run("SELECT Id FROM Items");
    // Taken before Close, since GetFields raises on a closed recordset; the list below checks that
    // a field held this long fails too.
    ado::FieldPtr id = rs->GetFields()->GetItem("Id");
    rs->Close();
    EXPECT_FALSE(rs->IsOpen());
    // Close is in the list itself: closing a second time is an error and not a silent success.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"EOF", [&] { rs->GetEOF(); }},
        {"MoveNext", [&] { rs->MoveNext(); }},
        {"MoveFirst", [&] { rs->MoveFirst(); }},
        {"Fields", [&] { rs->GetFields(); }},
        {"Close", [&] { rs->Close(); }},
        {"held Field", [&] { id->GetValue(); }},
        {"FindValue", [&] { rs->FindValue("Id"); }},
        {"FieldAt", [&] { rs->FieldAt(0); }},
    };
    for (const auto& call : calls) {
        EXPECT_EQ(CodeOf(call.second), com::ADO_E_OBJECT_CLOSED) << call.first;
    }
}

TEST_F(RecordsetTest, ARecordsetFailsOnceItsConnectionIsClosed) {
    // Left open on purpose, so that the errors below come from the connection's state and not from
    // the recordset's own Close.
    _RecordsetPtr rs = Run("SELECT Id FROM Items");
    conn_->Close();
    EXPECT_FALSE(conn_->IsOpen());
    EXPECT_EQ(CodeOf([&] { rs->GetEOF(); }), com::ADO_E_OBJECT_CLOSED);
    EXPECT_EQ(CodeOf([&] { Run("SELECT 1"); }), com::ADO_E_OBJECT_CLOSED);
    EXPECT_EQ(CodeOf([&] { conn_->Close(); }), com::ADO_E_OBJECT_CLOSED);
    EXPECT_EQ(CodeOf([&] { conn_->BeginTrans(); }), com::ADO_E_OBJECT_CLOSED);
    // Reopening does not revive results of the earlier session.
    conn_->Open("Provider=SQLite;Data Source=" + path_, "", "", 0);
    EXPECT_EQ(CodeOf([&] { rs->GetEOF(); }), com::ADO_E_OBJECT_CLOSED);
}

TEST_F(RecordsetTest, ModeIsFixedOnceOpen) {
    EXPECT_EQ(conn_->GetMode(), ado::adModeRead);
    EXPECT_EQ(CodeOf([&] { conn_->PutMode(ado::adModeReadWrite); }), com::ADO_E_OBJECT_OPEN);
    // A second Open is refused while the first session lasts; the connection has to be closed
    // before it can be opened again.
    EXPECT_EQ(CodeOf([&] { conn_->Open("Provider=SQLite;Data Source=" + path_, "", "", 0); }),
              com::ADO_E_OBJECT_OPEN);
}

TEST(ConnectionOpen, PicksTheProviderByNameOrFails) {
    struct Case {
        const char* text;
        com::HRESULT code;
    };
    // An absent provider name or a malformed text gives E_FAIL, and a name no provider has gives
    // its own code. The lower-case "sqlite" fails with E_FAIL over its file, which shows that
    // provider names are matched ignoring case.
    static const Case kCases[] = {
        {"", com::E_FAIL},
        {"Data Source=x.db", com::E_FAIL},
        {"Provider=NoSuch.Provider;Data Source=x", com::ADO_E_PROVIDER_NOT_FOUND},
        {"Provider=sqlite;Data Source=/nonexistent/x.db", com::E_FAIL},
        {"Provider=\"unterminated", com::E_FAIL},
    };
    for (const Case& c : kCases) {
        // A new connection for each case, so that one failure cannot affect the next. A failed
        // Open must leave it closed.
        _ConnectionPtr conn;
        ASSERT_EQ(conn.CreateInstance(ado::CLSID_Connection), com::S_OK);
        EXPECT_EQ(CodeOf([&] { conn->Open(c.text, "", "", 0); }), c.code) << c.text;
        EXPECT_FALSE(conn->IsOpen()) << c.text;
    }
    _ConnectionPtr other;
    // An unregistered class is reported through the return code, not by an exception, and the
    // pointer stays empty.
    EXPECT_EQ(other.CreateInstance("{00000000-0000-0000-0000-000000000000}"),
              com::REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(other);
}

TEST(ConnectionOpen, AnEmptyTextSaysNoProviderWasNamed) {
    ado::Connection conn;
    try {
        conn.Open("", "", "", 0);
        FAIL() << "opened";
    } catch (const com::_com_error& e) {
        EXPECT_EQ(e.Error(), com::E_FAIL);
        // Several failures share E_FAIL, so only the description can tell the user that the
        // provider is what is missing.
        EXPECT_NE(e.Description().find("provider"), std::string::npos) << e.Description();
    }
}

}  // namespace
