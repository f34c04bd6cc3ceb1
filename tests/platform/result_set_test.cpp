// A result's cells: each fixed-size kind a provider captures reads back as
// the same VARTYPE and value through every reader, and what a reader was
// given stays valid while the result grows past its first chunk of cells.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ado/ado.h"
#include "ado/connection_text.h"
#include "ado/provider.h"
#include "sqlite_fixture.h"

namespace {

bool SameValue(const com::_variant_t& a, const com::_variant_t& b) {
    if (a.vartype() != b.vartype()) return false;
    switch (a.vartype()) {
        case com::VT_I2:
            return a.iVal() == b.iVal();
        case com::VT_I4:
            return a.lVal() == b.lVal();
        case com::VT_UI1:
            return a.bVal() == b.bVal();
        case com::VT_R4:
            return a.fltVal() == b.fltVal();
        case com::VT_BOOL:
            return a.boolVal() == b.boolVal();
        case com::VT_CY:
            return a.cyVal().int64 == b.cyVal().int64;
        case com::VT_DATE:
            return a.date() == b.date();
        case com::VT_R8:
            return a.dblVal() == b.dblVal();
        case com::VT_BSTR:
            return a.bstrVal() == b.bstrVal();
        case com::VT_ARRAY | com::VT_UI1:
            return a.bytes() == b.bytes();
        default:
            return true;
    }
}

// One value per declared column kind, with the variant a reader gets for it
// (2024-01-15 is day 45306 after 1899-12-30; currency is held in 1/10,000).
struct KindCase {
    const char* declared;
    const char* stored;  // as SQLite literal
    com::_variant_t expected;
    bool asReal;  // ReadRealsAt reads it as a number
};

std::vector<KindCase> KindCases() {
    return {
        {"DATETIME", "'2024-01-15 12:00:00'", com::_variant_t::FromDate(45306.5), false},
        {"DATETIME", "45306.25", com::_variant_t::FromDate(45306.25), false},
        {"CURRENCY", "12.3456", com::_variant_t(com::CY{123456}), false},
        {"CURRENCY", "-3", com::_variant_t(com::CY{-30000}), false},
        {"YESNO", "1", com::_variant_t(true), false},
        {"BIT", "0", com::_variant_t(false), false},
        {"SMALLINT", "-12", com::_variant_t(static_cast<std::int16_t>(-12)), false},
        {"BYTE", "200", com::_variant_t(static_cast<std::uint8_t>(200)), false},
        {"SINGLE", "1.5", com::_variant_t(1.5f), false},
        // Values their declared kind cannot hold stay what SQLite stored.
        {"BYTE", "300", com::_variant_t(static_cast<std::int32_t>(300)), false},
        {"DATETIME", "'no date'", com::_variant_t(std::string("no date")), false},
        {"BLOB", "x'0102'", com::_variant_t::FromBytes({1, 2}), false},
        {"REAL", "2.5", com::_variant_t(2.5), true},
        {"DATETIME", "NULL", com::_variant_t::Null(), true},
    };
}

class ResultSetKinds : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("kinds.db");
        const std::vector<KindCase> cases = KindCases();
        std::string create = "CREATE TABLE Kinds (", insert = "INSERT INTO Kinds VALUES (";
        for (std::size_t i = 0; i < cases.size(); ++i) {
            create += (i ? ", C" : "C") + std::to_string(i) + " " + cases[i].declared;
            insert += (i ? ", " : "") + std::string(cases[i].stored);
        }
        ovextest::WriteSqliteFile(path_, create + ");" + insert + ");");
        conn_.PutMode(ado::adModeRead);
        conn_.Open("Provider=SQLite;" + ado::ConnectionText::FormatPair("Data Source", path_), "",
                   "", 0);
    }

    ovextest::TempDir dir_;
    std::string path_;
    ado::Connection conn_;
};

TEST_F(ResultSetKinds, EachKindReadsBackAsItsOwnTypeAndValueThroughEveryReader) {
    const std::vector<KindCase> cases = KindCases();
    ado::_RecordsetPtr rs = conn_.Execute("SELECT * FROM Kinds", nullptr, ado::adCmdText);
    ASSERT_FALSE(rs->GetEOF());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const KindCase& k = cases[i];
        const auto column = static_cast<std::int32_t>(i);
        const std::string name = "C" + std::to_string(i);
        SCOPED_TRACE(name + " " + k.declared + " " + k.stored);
        // Twice: the second read is made from the cell again, not kept.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_TRUE(SameValue(rs->ValueAt(column), k.expected));
            EXPECT_TRUE(SameValue(rs->GetFields()->GetItem(name)->GetValue(), k.expected));
            ado::FieldView view;
            ASSERT_TRUE(rs->ReadFieldAt(column, &view));
            EXPECT_EQ(view.type, k.expected.vartype());
            if (view.type == com::VT_BSTR) {
                EXPECT_EQ(view.text, k.expected.bstrVal());
            }
            if (view.type == com::VT_I4) {
                EXPECT_EQ(view.integer, k.expected.lVal());
            }
            if (view.type == com::VT_R8) {
                EXPECT_EQ(view.real, k.expected.dblVal());
            }
            ado::FieldView found;
            ASSERT_TRUE(rs->FindField(name.c_str(), &found));
            EXPECT_EQ(found.type, k.expected.vartype());
            EXPECT_EQ(rs->FieldAt(column).type, k.expected.vartype());
            double real = -1;
            EXPECT_EQ(rs->ReadRealsAt(&column, 1, 7.0, &real), k.asReal ? 1u : 0u);
        }
    }
}

// The same through a result a provider fills with AddVariant, as OpenSchema's
// and the other providers' rows are.
TEST(ResultSetCells, AVariantAddedReadsBackAsItsOwnTypeAndValue) {
    ado::detail::ResultSet result;
    const std::vector<KindCase> cases = KindCases();
    for (const KindCase& k : cases) result.AddVariant(k.expected);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result.KindOf(i), cases[i].expected.vartype());
        EXPECT_TRUE(SameValue(result.ValueOf(i), cases[i].expected));
    }
    // Only what is not a fixed-size number became a variant: the plain kinds
    // met in a typed column, bytes.
    EXPECT_EQ(result.variants.size(), 4u);
}

// Enough rows that the cells fill several chunks, with rows of three cells
// that end across a chunk's end.
TEST(ResultSetCells, WhatAReaderWasGivenStaysValidWhileMoreRowsAreRead) {
    ovextest::TempDir dir;
    const std::string path = dir.File("rows.db");
    constexpr int kRows = 5000;
    std::string sql = "BEGIN; CREATE TABLE Items (Id INTEGER, Name TEXT, Stamp DATETIME);";
    for (int i = 0; i < kRows; ++i) {
        sql += "INSERT INTO Items VALUES (" + std::to_string(i) + ", 'name " + std::to_string(i) +
               "', " + std::to_string(45306 + i) + ");";
    }
    ovextest::WriteSqliteFile(path, sql + "COMMIT;");
    ado::Connection conn;
    conn.PutMode(ado::adModeRead);
    conn.Open("Provider=SQLite;" + ado::ConnectionText::FormatPair("Data Source", path), "", "", 0);
    for (const bool onDemand : {true, false}) {
        SCOPED_TRACE(onDemand ? "on demand" : "whole");
        if (onDemand) conn.BeginRequest();
        ado::_RecordsetPtr rs =
            conn.Execute("SELECT Id, Name, Stamp FROM Items ORDER BY Id", nullptr, ado::adCmdText);
        ado::FieldView first;
        ASSERT_TRUE(rs->ReadFieldAt(1, &first));
        std::vector<std::string_view> names;
        int rows = 0;
        for (; !rs->GetEOF(); rs->MoveNext(), ++rows) {
            ado::FieldView view;
            ASSERT_TRUE(rs->ReadFieldAt(1, &view));
            names.push_back(view.text);
            ASSERT_EQ(rs->ValueAt(0).lVal(), rows);
            ASSERT_EQ(rs->ValueAt(2).vartype(), com::VT_DATE);
            ASSERT_EQ(rs->ValueAt(2).date(), 45306.0 + rows);
        }
        ASSERT_EQ(rows, kRows);
        EXPECT_EQ(first.text, "name 0");
        for (int i = 0; i < kRows; ++i) ASSERT_EQ(names[i], "name " + std::to_string(i));
        if (onDemand) conn.EndRequest();
    }
}

}  // namespace
