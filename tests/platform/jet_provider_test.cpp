// The Jet provider on real files: every table read through a connection
// matches what the independent mdb-export tool reads from the same file, and
// the queries the library runs behave on a Jet file as on a SQLite one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "com/variant.h"
#include "jet_fixture.h"

namespace {

using ovextest::OpenJet;

std::string Fixture(const std::string& name) { return ovextest::JetFixture(name); }

ado::_RecordsetPtr Query(ado::_ConnectionPtr& c, const std::string& sql) {
    return c->Execute(sql, nullptr, ado::adCmdText);
}

constexpr char kFieldSep = '\x1f';
constexpr const char* kRowSep = "\x1e\n";
constexpr const char* kNull = "\x01";

// mdb-export's rows of a table: ISO dates, binary as hex, NULL as \x01.
bool Export(const std::string& file, const std::string& table,
            std::vector<std::vector<std::string>>* rows) {
    std::string cmd =
        "mdb-export -H -Q -d $'\\x1f' -R $'\\x1e\\n' -0 $'\\x01' "
        "-D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' -b hex '" +
        file + "' '" + table + "'";
    std::FILE* p = popen(("bash -c \"" + cmd + "\" 2>/dev/null").c_str(), "r");
    if (!p) return false;
    std::string out;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (pclose(p) != 0) return false;
    std::size_t pos = 0;
    while (pos < out.size()) {
        std::size_t end = out.find(kRowSep, pos);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(pos, end - pos);
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (;;) {
            std::size_t sep = line.find(kFieldSep, start);
            cells.push_back(line.substr(start, sep - start));
            if (sep == std::string::npos) break;
            start = sep + 1;
        }
        rows->push_back(cells);
        pos = end + 2;
    }
    return true;
}

bool HaveMdbExport() { return std::system("command -v mdb-export >/dev/null 2>&1") == 0; }

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (auto b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::string DateTimeText(com::DATE d) {
    int y, mo, da, h, mi, s;
    com::DateToParts(d, &y, &mo, &da, &h, &mi, &s);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, da, h, mi, s);
    return text;
}

// mdb-export prints this for a date outside the range its converter handles.
constexpr const char* kExportOutOfRange = "1900-01-00 00:00:00";

// True values of the dates mdb-export cannot print (by IDCol, then column).
const std::map<std::pair<int, std::string>, std::string> kDateTestTruth = {
    {{2, "DateTimeCol"}, "9999-01-01 00:00:00"}, {{2, "DateCol"}, "9999-01-01 00:00:00"},
    {{2, "TimeCol"}, "9999-01-01 00:00:00"},     {{3, "DateTimeCol"}, "1898-01-01 00:00:00"},
    {{3, "DateCol"}, "1899-01-01 00:00:00"},     {{4, "DateTimeCol"}, "0632-01-01 00:00:00"},
    {{4, "DateCol"}, "0633-01-01 00:00:00"},     {{4, "TimeCol"}, "0634-01-01 00:00:00"},
};

// Whether our value matches mdb-export's text for it; why not in *why.
bool Matches(const com::_variant_t& v, const std::string& exported, std::string* why) {
    if (exported == kNull) return v.IsNull();
    if (v.IsNull()) return false;
    switch (v.vartype()) {
        case com::VT_BSTR:
            return v.bstrVal() == exported;
        case com::VT_DATE:
            return DateTimeText(v.date()) == exported;
        case com::VT_BOOL:
            return (v.boolVal() ? "1" : "0") == exported;
        case com::VT_ARRAY | com::VT_UI1:
            return Hex(v.bytes()) == exported;
        case com::VT_R4:
            return std::fabs(v.fltVal() - std::stof(exported)) <= 1e-6f * std::fabs(v.fltVal());
        case com::VT_R8:
            return std::fabs(v.dblVal() - std::stod(exported)) <= 1e-12 * std::fabs(v.dblVal());
        case com::VT_CY:
            return std::llround(std::stod(exported) * 10000) == v.cyVal().int64;
        case com::VT_UI1:
        case com::VT_I2:
        case com::VT_I4:
            return std::to_string(v.ToInt32()) == exported;
        default:
            *why = "unexpected kind " + std::to_string(v.vartype());
            return false;
    }
}

struct TableCase {
    const char* file;
    const char* table;
    std::size_t rows;
};

const TableCase kTables[] = {
    {"nwind.mdb", "Order Details", 2155}, {"nwind.mdb", "Orders", 830},
    {"nwind.mdb", "Products", 77},        {"nwind.mdb", "Shippers", 3},
    {"nwind.mdb", "Categories", 8},       {"nwind.mdb", "Customers", 91},
    {"nwind.mdb", "Employees", 9},        {"nwind.mdb", "Suppliers", 29},
    {"nwind.mdb", "Umsätze", 830},        {"DateTestDatabase.mdb", "DateTest", 6},
};

TEST(JetProvider, EveryTableMatchesMdbExport) {
    if (!HaveMdbExport()) GTEST_SKIP() << "mdb-export is not installed";
    std::map<std::string, ado::_ConnectionPtr> connections;
    for (const auto& tc : kTables) {
        SCOPED_TRACE(std::string(tc.file) + " / " + tc.table);
        const std::string path = Fixture(tc.file);
        if (!connections.count(tc.file)) connections[tc.file] = OpenJet(path);
        auto rs = Query(connections[tc.file], std::string("SELECT * FROM [") + tc.table + "]");
        std::vector<std::vector<std::string>> expected;
        ASSERT_TRUE(Export(path, tc.table, &expected));
        ASSERT_EQ(expected.size(), tc.rows);

        // Rows in file order on both sides; a mismatch names row and column.
        auto fields = rs->GetFields();
        std::size_t row = 0;
        for (; !rs->GetEOF(); rs->MoveNext(), ++row) {
            ASSERT_LT(row, expected.size());
            ASSERT_EQ(expected[row].size(), static_cast<std::size_t>(fields->GetCount()));
            for (std::int32_t c = 0; c < fields->GetCount(); ++c) {
                auto field = fields->GetItem(c);
                com::_variant_t v = field->GetValue();
                std::string want = expected[row][c];
                if (want == kExportOutOfRange) {
                    auto truth = kDateTestTruth.find(
                        std::make_pair(rs->ValueAt(0).ToInt32(), field->GetName()));
                    ASSERT_NE(truth, kDateTestTruth.end()) << field->GetName() << " row " << row;
                    want = truth->second;
                }
                std::string why;
                EXPECT_TRUE(Matches(v, want, &why))
                    << "row " << row << " column " << field->GetName() << ": expected [" << want
                    << "] got kind " << v.vartype() << " ["
                    << (v.IsNull()                                     ? "NULL"
                        : v.vartype() == (com::VT_ARRAY | com::VT_UI1) ? "bytes"
                                                                       : v.ToString())
                    << "] " << why;
            }
        }
        EXPECT_EQ(row, expected.size());
    }
}

TEST(JetProvider, ColumnKindsFollowTheJetTypes) {
    auto c = OpenJet(Fixture("nwind.mdb"));
    struct Case {
        const char* sql;
        com::VARTYPE kind;
    };
    const Case cases[] = {
        {"SELECT Discontinued FROM Products", com::VT_BOOL},
        {"SELECT UnitsInStock FROM Products", com::VT_I2},
        {"SELECT ProductID FROM Products", com::VT_I4},
        {"SELECT UnitPrice FROM Products", com::VT_CY},
        {"SELECT Discount FROM [Order Details]", com::VT_R4},
        {"SELECT OrderDate FROM Orders", com::VT_DATE},
        {"SELECT ProductName FROM Products", com::VT_BSTR},
        {"SELECT Notes FROM Employees", com::VT_BSTR},
        {"SELECT Photo FROM Employees", com::VT_ARRAY | com::VT_UI1},
    };
    for (const auto& tc : cases) {
        auto rs = Query(c, tc.sql);
        ASSERT_FALSE(rs->GetEOF()) << tc.sql;
        auto field = rs->GetFields()->GetItem(std::int32_t{0});
        EXPECT_EQ(field->GetType(), tc.kind) << tc.sql;
        EXPECT_EQ(field->GetValue().vartype(), tc.kind) << tc.sql;
    }
}

// The kinds of query the limits library runs, on the Jet file.
TEST(JetProvider, QueriesOverNwind) {
    auto c = OpenJet(Fixture("nwind.mdb"));

    // DatePart over a date column, with a date literal in the WHERE clause.
    auto rs = Query(
        c,
        "SELECT OrderID, DatePart('yyyy', OrderDate) AS Y, DatePart('m', OrderDate) AS M "
        "FROM Orders WHERE OrderDate >= #8/4/1994# AND OrderDate < #8/5/1994# ORDER BY OrderID");
    ASSERT_FALSE(rs->GetEOF());
    EXPECT_EQ(rs->GetFields()->GetItem("orderid")->GetValue().ToInt32(), 10248);  // other case
    EXPECT_EQ(rs->GetFields()->GetItem("Y")->GetValue().ToInt32(), 1994);
    EXPECT_EQ(rs->GetFields()->GetItem("M")->GetValue().ToInt32(), 8);
    rs->MoveNext();
    EXPECT_TRUE(rs->GetEOF());

    // ORDER BY descending and IS NULL; the table name in another case.
    rs = Query(
        c,
        "SELECT OrderID, ShippedDate FROM ORDERS WHERE ShippedDate IS NULL ORDER BY OrderID DESC");
    std::vector<std::int32_t> ids;
    for (; !rs->GetEOF(); rs->MoveNext()) {
        EXPECT_TRUE(rs->GetFields()->GetItem("SHIPPEDDATE")->GetValue().IsNull());
        ids.push_back(rs->ValueAt(0).ToInt32());
    }
    ASSERT_EQ(ids.size(), 21u);
    EXPECT_EQ(ids.front(), 11077);
    EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend()));

    // A memo and an OLE column.
    rs = Query(c, "SELECT Notes, Photo FROM Employees WHERE EmployeeID = 1");
    ASSERT_FALSE(rs->GetEOF());
    EXPECT_EQ(rs->ValueAt(0).bstrVal().rfind("Education includes a BA in psychology", 0), 0u);
    auto photo = rs->GetFields()->GetItem("Photo");
    EXPECT_EQ(photo->GetActualSize(), 21626);
    EXPECT_EQ(photo->GetValue().bytes().size(), 21626u);

    // A table with a non-ASCII name, named with another case of that letter too.
    rs = Query(c, "SELECT COUNT(*) AS N FROM [UMSÄTZE]");
    EXPECT_EQ(rs->ValueAt(0).ToInt32(), 830);
}

TEST(JetProvider, DatesAcrossTheWholeRange) {
    auto c = OpenJet(Fixture("DateTestDatabase.mdb"));
    auto rs = Query(
        c,
        "SELECT IDCol, DateCol FROM DateTest WHERE DateCol < #1/1/1000# OR DateCol >= #1/1/9999# "
        "ORDER BY DateCol");
    std::vector<std::string> seen;
    for (; !rs->GetEOF(); rs->MoveNext()) seen.push_back(rs->ValueAt(1).ToString());
    EXPECT_EQ(seen, (std::vector<std::string>{"0633-01-01", "9999-01-01"}));

    rs = Query(c, "SELECT DatePart('yyyy', DateTimeCol) AS Y FROM DateTest WHERE IDCol = 3");
    EXPECT_EQ(rs->ValueAt(0).ToInt32(), 1898);
}

// A query finds a table whatever the case it names it in, ASCII and Latin-1
// letters alike (Jet names ignore case), before and after the table is in the
// mirror, and each spelling keeps answering.
TEST(JetProvider, TablesAreFoundWhateverTheCaseOfTheirName) {
    const struct {
        const char* name;
        int rows;
    } cases[] = {
        {"Shippers", 3},  {"SHIPPERS", 3},           {"shippers", 3},
        {"Umsätze", 830}, {"UMSÄTZE", 830},          {"umsätze", 830},
        {"uMSäTZE", 830}, {"[order details]", 2155}, {"[ORDER DETAILS]", 2155},
    };
    auto c = OpenJet(Fixture("nwind.mdb"));
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& tc : cases) {
            SCOPED_TRACE(std::string(tc.name) + " pass " + std::to_string(pass));
            auto rs = Query(c, std::string("SELECT COUNT(*) FROM ") + tc.name);
            EXPECT_EQ(rs->ValueAt(0).ToInt32(), tc.rows);
        }
    }
}

// Transactions on a file that is only read: levels nest and end in either
// way, and ending one that was never begun is an error.
TEST(JetProvider, TransactionsNestAndEndWithoutATrace) {
    auto c = OpenJet(Fixture("nwind.mdb"));
    EXPECT_EQ(c->BeginTrans(), 1);
    EXPECT_EQ(Query(c, "SELECT COUNT(*) FROM Shippers")->ValueAt(0).ToInt32(), 3);
    EXPECT_EQ(c->BeginTrans(), 2);
    c->RollbackTrans();
    c->CommitTrans();
    // A table brought in inside a rolled-back transaction stays usable.
    EXPECT_EQ(Query(c, "SELECT COUNT(*) FROM Shippers")->ValueAt(0).ToInt32(), 3);
    EXPECT_THROW(c->CommitTrans(), com::_com_error);
    EXPECT_THROW(c->RollbackTrans(), com::_com_error);
}

TEST(JetProvider, UnknownTableAndWritesAreRefused) {
    auto c = OpenJet(Fixture("nwind.mdb"));
    try {
        Query(c, "SELECT * FROM NoSuchTable");
        FAIL() << "no error";
    } catch (const com::_com_error& e) {
        EXPECT_EQ(e.Error(), com::DB_E_NOTABLE);
        EXPECT_NE(e.Description().find("NoSuchTable"), std::string::npos) << e.Description();
    }
    Query(c, "SELECT COUNT(*) FROM Shippers");  // imported, now try to change it
    for (const char* sql : {"DELETE FROM Shippers", "UPDATE Shippers SET Phone = 'x'",
                            "CREATE TABLE T (a INTEGER)"}) {
        EXPECT_THROW(Query(c, sql), com::_com_error) << sql;
    }
    auto rs = Query(c, "SELECT COUNT(*) FROM Shippers");
    EXPECT_EQ(rs->ValueAt(0).ToInt32(), 3);
}

}  // namespace

namespace {

// Each index the file declares is recreated on the mirror (nwind declares 33
// with keys), so that lookups by key do not scan.
TEST(JetProvider, IndexesOfTheFileAreRecreated) {
    auto c = OpenJet(Fixture("nwind.mdb"));
    for (const auto& tc : kTables)
        if (std::string(tc.file) == "nwind.mdb")
            Query(c, std::string("SELECT COUNT(*) FROM [") + tc.table + "]");
    auto rs = Query(c, "SELECT COUNT(*) AS N FROM sqlite_master WHERE type = 'index'");
    EXPECT_EQ(rs->ValueAt(0).ToInt32(), 33);
    rs = Query(c,
               "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Orders' ORDER "
               "BY name");
    std::vector<std::string> names;
    for (; !rs->GetEOF(); rs->MoveNext()) names.push_back(rs->ValueAt(0).bstrVal());
    EXPECT_NE(std::find(names.begin(), names.end(), "Orders.PrimaryKey"), names.end())
        << ::testing::PrintToString(names);
}

}  // namespace

namespace {

// Jet compares texts without regard to case; so do queries on its mirror
// (11 German customers, as mdb-export lists them).
TEST(JetProvider, TextsCompareWithoutRegardToCase) {
    auto c = OpenJet(Fixture("nwind.mdb"));
    for (const char* country : {"Germany", "germany", "GERMANY"}) {
        auto rs = Query(
            c, std::string("SELECT COUNT(*) FROM Customers WHERE Country = '") + country + "'");
        EXPECT_EQ(rs->ValueAt(0).ToInt32(), 11) << country;
    }
    auto rs = Query(c, "SELECT COUNT(*) FROM Customers WHERE Country LIKE 'GER%'");
    EXPECT_EQ(rs->ValueAt(0).ToInt32(), 11);
}

}  // namespace
