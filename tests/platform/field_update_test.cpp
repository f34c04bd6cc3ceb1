// Assigning field values, long values in chunks, and writing a row back with
// Recordset::Update.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "ado/connection_text.h"
#include "com_failure.h"
#include "sqlite_fixture.h"

namespace {

using ado::_RecordsetPtr;
using Bytes = std::vector<std::uint8_t>;

using Failure = ovextest::ComFailure;
using ovextest::CatchComError;

// Each test gets a fresh SQLite file, opens it in a chosen mode, runs a select and works on the
// recordset's current row through its field objects. Assignments by PutValue or AppendChunk stay
// pending until Update. The outcome is then read back with Stored over a separate read-only
// connection, so the checks see the file and not the recordset's own state. Further tests cover
// chunked reading, the selects Update refuses, and sort order on a writable connection.
class FieldUpdate : public ::testing::Test {
  protected:
    // The three Data values are an empty blob, NULL and two bytes, in Id order, which the chunk
    // test steps through. The single tag belongs to item 1, so the join tried later has a row to
    // assign to.
    void SetUp() override {
        path_ = dir_.File("update.db");
        ovextest::WriteSqliteFile(
            path_,
            "CREATE TABLE Items (Id INTEGER PRIMARY KEY, Name TEXT, Data BLOB);"
            "CREATE TABLE Tags (ItemId INTEGER, Tag TEXT);"
            "INSERT INTO Items VALUES (1, 'one', x'');"
            "INSERT INTO Items VALUES (2, 'two', NULL);"
            "INSERT INTO Items VALUES (3, 'three', x'0A0B');"
            "INSERT INTO Tags VALUES (1, 'a');");
    }

    std::unique_ptr<ado::Connection> Open(ado::ConnectModeEnum mode) {
        auto conn = std::make_unique<ado::Connection>();
        conn->PutMode(mode);
        conn->Open("Provider=SQLite;" + ado::ConnectionText::FormatPair("Data Source", path_), "",
                   "", 0);
        return conn;
    }

    // The column name goes into the SQL unquoted, so pass plain column names only. The id must
    // exist, because the first row is read without an end check.
    com::_variant_t Stored(const std::string& column, int id) {
        auto conn = Open(ado::adModeRead);
        return conn
            ->Execute("SELECT " + column + " FROM Items WHERE Id = " + std::to_string(id), nullptr,
                      ado::adCmdText)
            ->ValueAt(0);
    }

    ovextest::TempDir dir_;
    std::string path_;
};

TEST_F(FieldUpdate, AssignedValuesAreWrittenBackForTheCurrentRow) {
    auto conn = Open(ado::adModeReadWrite);
    // Descending order gives Ids 3, 2, 1, so one MoveNext lands on Id 2. The alias makes Update
    // find its way from Label back to the stored column Name.
    _RecordsetPtr rs = conn->Execute("SELECT Name AS Label, Data FROM Items ORDER BY Id DESC",
                                     nullptr, ado::adCmdText);
    EXPECT_EQ(rs->GetFields()->GetCount(), 2);  // the row key stays out of sight
    rs->MoveNext();                             // Id 2
    ado::FieldsPtr fields = rs->GetFields();
    // Lookup by name ignores case: "label" finds the field Label.
    fields->GetItem("label")->PutValue("deux");
    EXPECT_EQ(fields->GetItem("Label")->GetValue().bstrVal(), "deux");
    // Chunks add up until Update: {0, 1} and then {255} are stored as the one value {0, 1, 255}.
    fields->GetItem("Data")->AppendChunk(com::_variant_t::FromBytes({0, 1}));
    fields->GetItem("Data")->AppendChunk(com::_variant_t::FromBytes({255}));
    rs->Update();
    EXPECT_EQ(Stored("Name", 2).bstrVal(), "deux");
    EXPECT_EQ(Stored("Data", 2).bytes(), (Bytes{0, 1, 255}));
    // Id 3 was current before the move and must keep its name, since only the row current at
    // Update is written.
    EXPECT_EQ(Stored("Name", 3).bstrVal(), "three");

    // An empty variant clears the column.
    fields->GetItem("Label")->PutValue(com::_variant_t());
    rs->Update();
    EXPECT_TRUE(Stored("Name", 2).IsNull());
}

TEST_F(FieldUpdate, UnsavedAssignmentsAreDroppedWhenTheRowChanges) {
    auto conn = Open(ado::adModeReadWrite);
    _RecordsetPtr rs = conn->Execute("SELECT Name FROM Items ORDER BY Id", nullptr, ado::adCmdText);
    rs->GetFields()->GetItem("Name")->PutValue("changed");
    rs->MoveNext();
    // Coming back to the first row shows the stored name, so the move discarded the assignment.
    rs->MoveFirst();
    EXPECT_EQ(rs->ValueAt(0).bstrVal(), "one");
    rs->Update();  // nothing assigned any more: nothing written
    EXPECT_EQ(Stored("Name", 1).bstrVal(), "one");
}

TEST_F(FieldUpdate, LongValuesAreReadInChunksOfTheActualSize) {
    auto conn = Open(ado::adModeRead);
    _RecordsetPtr rs =
        conn->Execute("SELECT Data, Name FROM Items ORDER BY Id", nullptr, ado::adCmdText);
    // The field objects are fetched once and follow the recordset to each new current row.
    ado::FieldPtr data = rs->GetFields()->GetItem("Data");
    ado::FieldPtr name = rs->GetFields()->GetItem("Name");
    EXPECT_EQ(data->GetActualSize(), 0);  // Id 1: empty
    EXPECT_EQ(name->GetActualSize(), 3);
    rs->MoveNext();  // Id 2: NULL
    EXPECT_EQ(data->GetActualSize(), 0);
    // NULL yields a null variant, unlike a value already read to its end, which yields an empty
    // byte array.
    EXPECT_TRUE(data->GetChunk(10).IsNull());
    rs->MoveNext();  // Id 3: 0A 0B
    EXPECT_EQ(data->GetActualSize(), 2);
    // Each call goes on where the last one stopped: one byte gives 0A, a request for five gives
    // the remaining 0B, and the next gives nothing.
    EXPECT_EQ(data->GetChunk(1).bytes(), Bytes{0x0A});
    EXPECT_EQ(data->GetChunk(5).bytes(), Bytes{0x0B});
    EXPECT_TRUE(data->GetChunk(5).bytes().empty());
    // Leaving the row and returning to Id 3 starts the chunk position over, so the whole value can
    // be read again.
    rs->MoveFirst();
    rs->MoveNext();
    rs->MoveNext();
    com::_variant_t whole = data->GetChunk(data->GetActualSize());
    whole.ChangeType(com::VT_ARRAY | com::VT_UI1);
    EXPECT_EQ(whole.bytes(), (Bytes{0x0A, 0x0B}));
    EXPECT_EQ(name->GetChunk(3).bstrVal(), "thr");
    EXPECT_EQ(CatchComError([&] { data->GetChunk(-1); }).hr, com::E_INVALIDARG);
}

TEST_F(FieldUpdate, UpdateSaysWhyItCannotWrite) {
    {
        auto conn = Open(ado::adModeRead);
        _RecordsetPtr rs = conn->Execute("SELECT Name FROM Items", nullptr, ado::adCmdText);
        // Assigning succeeds even on a read-only connection; the refusal comes from Update.
        rs->GetFields()->GetItem("Name")->PutValue("x");
        const Failure f = CatchComError([&] { rs->Update(); });
        EXPECT_EQ(f.hr, com::DB_SEC_E_PERMISSIONDENIED);
        EXPECT_NE(f.description.find("read"), std::string::npos) << f.description;
    }
    EXPECT_EQ(Stored("Name", 1).bstrVal(), "one");

    auto conn = Open(ado::adModeReadWrite);
    // Grouped, distinct, joined and united rows don't stand for one row of one table. The last
    // select does read a single table, but its column is computed and has nowhere to be stored.
    const char* untraceable[] = {
        "SELECT COUNT(*) AS N FROM Items",
        "SELECT DISTINCT Name FROM Items",
        "SELECT Name FROM Items GROUP BY Name",
        "SELECT Items.Name, Tags.Tag FROM Items, Tags WHERE Tags.ItemId = Items.Id",
        "SELECT Name FROM Items UNION SELECT Tag FROM Tags",
        "SELECT Name || '!' AS Loud FROM Items",
    };
    for (const char* sql : untraceable) {
        _RecordsetPtr rs = conn->Execute(sql, nullptr, ado::adCmdText);
        // The assignment needs a current row, so an empty result would not exercise the refusal.
        ASSERT_FALSE(rs->GetEOF()) << sql;
        rs->GetFields()->GetItem(0)->PutValue("x");
        const Failure f = CatchComError([&] { rs->Update(); });
        EXPECT_EQ(f.hr, com::DB_E_NOTSUPPORTED) << sql;
        EXPECT_NE(f.description.find("one table"), std::string::npos)
            << sql << ": " << f.description;
    }
    EXPECT_EQ(Stored("Name", 1).bstrVal(), "one");
}

TEST_F(FieldUpdate, AnOrdinalOrderIsKeptOnAWritableConnection) {
    // The row key put in front of a writable result would shift an ordinal;
    // keywords count as words however they are spaced, never inside quotes.
    const std::vector<std::string> byName = {"one", "three", "two"};
    // With the key in front, ORDER BY 1 would sort by Id and give one, two, three instead of one,
    // three, two. Id - Id is 0 for every row, leaving the ordinal after it to decide; Id DESC has
    // no ties, so there the ordinal changes nothing.
    const struct {
        const char* sql;
        std::vector<std::string> names;
    } cases[] = {
        {"SELECT Name, Id FROM Items ORDER BY 1", byName},
        {"SELECT Name, Id FROM Items ORDER  BY 1", byName},
        {"SELECT Name, Id FROM Items ORDER\nBY 1", byName},
        {"SELECT Name, Id FROM Items order\tby 1", byName},
        {"SELECT Name, Id FROM Items ORDER BY Id - Id, 1", byName},
        {"SELECT Name, Id FROM Items ORDER BY Id DESC, 1", {"three", "two", "one"}},
        {"SELECT Name, Id FROM Items WHERE Name <> 'ORDER BY 2' ORDER BY 1", byName},
    };
    auto conn = Open(ado::adModeReadWrite);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        _RecordsetPtr rs = conn->Execute(c.sql, nullptr, ado::adCmdText);
        std::vector<std::string> names;
        for (; !rs->GetEOF(); rs->MoveNext()) names.push_back(rs->ValueAt(0).bstrVal());
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(FieldUpdate, AKeywordInsideQuotesDoesNotStopTheWriteBack) {
    auto conn = Open(ado::adModeReadWrite);
    // The word union appears only as a string literal and Name also as a quoted identifier.
    // Sorting by name puts 'one' first, so the row updated is Id 1.
    _RecordsetPtr rs = conn->Execute(
        "SELECT Name FROM Items WHERE Name <> 'union' AND \"Name\" <> '' ORDER BY Name", nullptr,
        ado::adCmdText);
    rs->GetFields()->GetItem("Name")->PutValue(com::_variant_t(std::string("uno")));
    rs->Update();
    EXPECT_EQ(Stored("Name", 1).bstrVal(), "uno");
}

}  // namespace
