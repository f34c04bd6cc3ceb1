// The typed field readers and the date reader on one row of a small file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "s_databaseconnection.h"
#include "sqlite_fixture.h"

namespace {

// The file is written once for the suite, while each test gets its own connection and recordset.
// Tests may therefore move or close rs freely, but they must not change the file.
class DatabaseConnectionReaders : public ::testing::Test {
  protected:
    // The table has a single row in which each column holds one case, such as trailing blanks,
    // NULL, a negative number or a word in place of a number. Adding a column also adds it to the
    // tests that walk over all columns.
    static void SetUpTestSuite() {
        dir = new ovextest::TempDir();
        path = dir->File("readers.sqlite");
        ovextest::WriteSqliteFile(path,
                                  "CREATE TABLE r ("
                                  " s_trailing TEXT, s_leading TEXT, s_spaces TEXT, s_tab TEXT,"
                                  " s_null TEXT, s_number INTEGER,"
                                  " l_text TEXT, l_null INTEGER, l_word TEXT,"
                                  " u_zero INTEGER, u_neg INTEGER, u_null INTEGER, u_big INTEGER,"
                                  " d_real REAL, d_int INTEGER, d_null REAL,"
                                  " y_text TEXT, m_text TEXT, dd_text TEXT, m_13 TEXT,"
                                  " y_blank TEXT, y_int INTEGER,"
                                  " k_date_word DATE, k_money CURRENCY, k_small SMALLINT,"
                                  " k_single SINGLE);"
                                  "INSERT INTO r VALUES ("
                                  " 'AB  ', ' AB', '   ', 'AB' || char(9),"
                                  " NULL, 7,"
                                  " '42', NULL, 'forty',"
                                  " 0, -5, NULL, 2147483647,"
                                  " 12.5, 12, NULL,"
                                  " '2021', '3', '5', '13',"
                                  " '  ', 2021,"
                                  " 'soon  ', 12.5, 7, 0.25);");
    }
    // The static pointer would otherwise never be deleted, and with it the directory object would
    // not be destroyed.
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        // Opened anew for each test, so a recordset closed in one test does not affect the next.
        db = std::make_unique<S_DatabaseConnection>(path.c_str(), true);
        rs = db->ExecuteSql("SELECT * FROM r");
    }

    static ovextest::TempDir* dir;
    static std::string path;
    // Declared before rs, so the recordset is released first and the connection after it.
    std::unique_ptr<S_DatabaseConnection> db;
    ado::_RecordsetPtr rs;
};

ovextest::TempDir* DatabaseConnectionReaders::dir = nullptr;
std::string DatabaseConnectionReaders::path;

// The text expected when a field cannot be reached at all, as opposed to a value that was reached
// but could not be used.
std::string FieldStatusText(const std::string& name) {
    return "Error determining status of field '" + name + "' from the database";
}

}  // namespace

// Only blanks are trimmed and only at the end: a tab in last place stays. NULL and a text of
// blanks both give an empty string, so a caller who must tell them apart has to ask IsFieldNull.
TEST_F(DatabaseConnectionReaders, StringsLoseTrailingSpacesOnly) {
    struct Case {
        const char* field;
        std::string expected;
    };
    static const Case cases[] = {
        {"s_trailing", "AB"}, {"s_leading", " AB"}, {"s_spaces", ""},     {"s_tab", "AB\t"},
        {"s_null", ""},       {"s_number", "7"},    {"S_TRAILING", "AB"},  // names are found
                                                                           // without regard to case
    };
    for (const Case& c : cases) EXPECT_EQ(db->GetStringField(rs, c.field), c.expected) << c.field;
}

// NULL gives -1, 0xFFFFFFFF or -99999.0 depending on the reader. A stored value equal to the
// marker reads the same as NULL, so the marker alone does not prove that the field was empty.
TEST_F(DatabaseConnectionReaders, NumbersConvertAndNullGivesTheMarker) {
    EXPECT_EQ(db->GetLongField(rs, "l_text"), 42);
    EXPECT_EQ(db->GetLongField(rs, "l_null"), -1);
    EXPECT_EQ(db->GetLongField(rs, "u_neg"), -5);

    struct UnsignedCase {
        const char* field;
        std::uint32_t expected;
    };
    // The stored 2147483647 is the largest signed 32-bit value, which must come through without
    // being taken for a marker.
    static const UnsignedCase unsignedCases[] = {
        {"u_null", 0xFFFFFFFFu}, {"u_zero", 0u}, {"u_big", 2147483647u}, {"l_text", 42u}};
    for (const UnsignedCase& c : unsignedCases) {
        EXPECT_EQ(db->GetUnsignedLongField(rs, c.field), c.expected) << c.field;
    }

    struct DoubleCase {
        const char* field;
        double expected;
    };
    // These doubles are exactly representable in binary, so they can be compared with plain
    // equality.
    static const DoubleCase doubleCases[] = {
        {"d_null", -99999.0}, {"d_real", 12.5}, {"d_int", 12.0}, {"l_text", 42.0}};
    for (const DoubleCase& c : doubleCases) {
        EXPECT_EQ(db->GetDoubleField(rs, c.field), c.expected) << c.field;
    }
}

// Columns whose declared kind is not one SQLite stores come back as other
// variant kinds (text that is no date stays text); the readers give the same
// texts and numbers from them.
TEST_F(DatabaseConnectionReaders, ValuesOfOtherKindsReadAsTextsAndNumbers) {
    EXPECT_EQ(db->GetStringField(rs, "k_date_word"), "soon");
    EXPECT_EQ(db->GetDoubleField(rs, "k_money"), 12.5);
    EXPECT_EQ(db->GetLongField(rs, "k_small"), 7);
    EXPECT_EQ(db->GetUnsignedLongField(rs, "k_small"), 7u);
    EXPECT_EQ(db->GetDoubleField(rs, "k_single"), 0.25);
    EXPECT_EQ(db->GetStringField(rs, "k_small"), "7");
    EXPECT_FALSE(db->IsFieldNull(rs, "k_money"));
}

// The field holds -5. Wrapping it round would give 4294967291, so the reader fails instead, even
// though NULL is allowed to give 0xFFFFFFFF. The message differs from the status text because the
// field itself was found.
TEST_F(DatabaseConnectionReaders, NegativeUnsignedIsRefusedWithItsOwnText) {
    try {
        db->GetUnsignedLongField(rs, "u_neg");
        ADD_FAILURE() << "no failure";
    } catch (const S_SpaceException& e) {
        EXPECT_EQ(e.GetMessageText(),
                  "Error retrieving contents of field 'u_neg' from the database");
        EXPECT_FALSE(e.IsWarning());
        EXPECT_NE(e.GetSourceFile().find("s_databaseconnection.cpp"), std::string::npos);
    }
}

// A value that cannot be converted is raised as com::_com_error, not as S_SpaceException, so a
// caller that catches only the latter will let it pass.
TEST_F(DatabaseConnectionReaders, UnconvertibleValueRaisesTheConversionError) {
    try {
        db->GetLongField(rs, "l_word");
        ADD_FAILURE() << "no failure";
    } catch (const com::_com_error& e) {
        EXPECT_EQ(e.Error(), com::DISP_E_TYPEMISMATCH);
    }
    EXPECT_THROW(db->GetDoubleField(rs, "l_word"), com::_com_error);
}

// Every reader reports a field it cannot reach with the same text, never with
// a data-access error: unknown name, no current row, closed recordset.
TEST_F(DatabaseConnectionReaders, UnreachableFieldGivesTheStatusTextFromEveryReader) {
    using Reader = std::function<void(ado::_RecordsetPtr, const char*)>;
    const S_DatabaseConnection& c = *db;
    // Wrapping the readers in one signature lets each run against every case. For the date reader
    // the name under test is the year, which is read first, so the valid month and day names play
    // no part in the failure.
    const Reader readers[] = {
        [&](ado::_RecordsetPtr r, const char* f) { c.IsFieldNull(r, f); },
        [&](ado::_RecordsetPtr r, const char* f) { c.GetStringField(r, f); },
        [&](ado::_RecordsetPtr r, const char* f) { c.GetLongField(r, f); },
        [&](ado::_RecordsetPtr r, const char* f) { c.GetUnsignedLongField(r, f); },
        [&](ado::_RecordsetPtr r, const char* f) { c.GetDoubleField(r, f); },
        [&](ado::_RecordsetPtr r, const char* f) { c.GetDateFields(r, f, "m_text", "dd_text"); },
    };

    // A condition that is never true gives a recordset that has all the columns but no current
    // row.
    ado::_RecordsetPtr atEnd = db->ExecuteSql("SELECT * FROM r WHERE 1 = 0");
    ado::_RecordsetPtr closed = db->ExecuteSql("SELECT * FROM r");
    closed->Close();
    struct Case {
        const char* what;
        ado::_RecordsetPtr recordset;
        const char* field;
    };
    // The field exists in the last three cases, so there only the state of the recordset can cause
    // the failure.
    const Case cases[] = {
        {"unknown name", rs, "no_such_field"},
        {"no current row", atEnd, "s_trailing"},
        {"closed recordset", closed, "s_trailing"},
        {"no recordset", ado::_RecordsetPtr(), "s_trailing"},
    };
    for (const Case& k : cases) {
        // The readers carry no names, so their index in the list goes into the messages.
        for (std::size_t i = 0; i < sizeof(readers) / sizeof(readers[0]); ++i) {
            try {
                readers[i](k.recordset, k.field);
                ADD_FAILURE() << k.what << ", reader " << i << ": no failure";
            } catch (const S_SpaceException& e) {
                EXPECT_EQ(e.GetMessageText(), FieldStatusText(k.field))
                    << k.what << ", reader " << i;
                EXPECT_FALSE(e.IsWarning());
            } catch (...) {
                // Catching everything else keeps one wrong kind of failure from hiding the results
                // of the remaining readers.
                ADD_FAILURE() << k.what << ", reader " << i << ": another kind of failure";
            }
        }
    }
}

// The parts are stored as the texts '2021', '3' and '5', and the date text pads month and day to
// two digits.
TEST_F(DatabaseConnectionReaders, DatesFromThreeTextColumns) {
    const S_OneDate date = db->GetDateFields(rs, "y_text", "m_text", "dd_text");
    EXPECT_FALSE(date.IsNull());
    EXPECT_EQ(date.GetText(), "2021-03-05");

    // No range check: month 13 is kept.
    EXPECT_EQ(db->GetDateFields(rs, "y_int", "m_13", "dd_text").GetMonth(), 13u);

    // An empty year gives the null date without touching the other two
    // (their names here do not exist and would fail if read).
    static const char* const emptyYears[] = {"s_null", "y_blank", "s_spaces"};
    // NULL, two blanks and three blanks all count as an empty year, which fits the trimming that
    // strings get.
    for (const char* year : emptyYears) {
        const S_OneDate none = db->GetDateFields(rs, year, "no_month", "no_day");
        EXPECT_TRUE(none.IsNull()) << year;
    }
}

namespace {

// What a reader gave: its value as text, or the failure with everything a
// failure record or a data-access error carries.
std::string Outcome(const std::function<std::string()>& read) {
    try {
        return "value " + read();
    } catch (const S_SpaceException& e) {
        return "failure " + e.GetMessageText() + " at " + e.GetSourceFile() + ":" +
               std::to_string(e.GetLine()) + (e.IsWarning() ? " warning" : "");
    } catch (const com::_com_error& e) {
        return "COM error " + std::to_string(e.Error()) + " " + e.Description();
    }
}

// to_string prints six decimals, so 12.5 becomes 12.500000 and differences below that precision do
// not show.
std::string Text(double value) { return std::to_string(value); }

}  // namespace

// A field resolved once reads as by name on every row: the same values, NULL
// markers, conversions and failures, for every column of the fixture and for
// a name it lacks, on a row and once there is no row or no open recordset.
TEST_F(DatabaseConnectionReaders, ResolvedFieldsReadAsByName) {
    const S_DatabaseConnection& c = *db;
    using ByName = std::function<std::string(const char*)>;
    using Resolved = std::function<std::string(const S_ResolvedField&)>;
    // One way of reading in its two forms, by name and through a field resolved beforehand, both
    // giving a text that can be compared.
    struct Reader {
        const char* what;
        ByName byName;
        Resolved resolved;
    };
    // For the reader of several doubles there is no form by name, so it is run with a count of one
    // and held against the single reader.
    const Reader readers[] = {
        {"text", [&](const char* f) { return c.GetStringField(rs, f); },
         [&](const S_ResolvedField& f) { return c.GetStringField(rs, f); }},
        {"long", [&](const char* f) { return std::to_string(c.GetLongField(rs, f)); },
         [&](const S_ResolvedField& f) { return std::to_string(c.GetLongField(rs, f)); }},
        {"unsigned", [&](const char* f) { return std::to_string(c.GetUnsignedLongField(rs, f)); },
         [&](const S_ResolvedField& f) { return std::to_string(c.GetUnsignedLongField(rs, f)); }},
        {"double", [&](const char* f) { return Text(c.GetDoubleField(rs, f)); },
         [&](const S_ResolvedField& f) { return Text(c.GetDoubleField(rs, f)); }},
        {"doubles at once", [&](const char* f) { return Text(c.GetDoubleField(rs, f)); },
         [&](const S_ResolvedField& f) {
             double value = 0;
             c.GetDoubleFields(rs, &f, 1, &value);
             return Text(value);
         }},
        {"text copied",
         [&](const char* f) {
             // Room for three characters and the NUL, so values such as 2147483647 do not fit.
             // Both forms must then behave alike, whatever they do with a text that is too long.
             char buffer[4];
             c.CopyStringField(rs, f, buffer, sizeof buffer);
             return std::string(buffer);
         },
         [&](const S_ResolvedField& f) {
             char buffer[4];
             c.CopyStringField(rs, f, buffer, sizeof buffer);
             return std::string(buffer);
         }},
        {"date",
         [&](const char* f) { return c.GetDateFields(rs, f, "m_text", "no_day").GetText(); },
         [&](const S_ResolvedField& f) {
             return c
                 .GetDateFields(rs, f, c.ResolveField(rs, "m_text"), c.ResolveField(rs, "no_day"))
                 .GetText();
         }},
    };

    // A name the table lacks and one in the wrong case come first, followed by every real column
    // of the table.
    std::vector<std::string> names = {"no_such_field", "S_TRAILING"};
    const ado::FieldsPtr fields = rs->GetFields();
    for (std::int32_t i = 0; i < fields->GetCount(); ++i) {
        names.push_back(fields->GetItem(i)->GetName());
    }
    std::vector<S_ResolvedField> resolved;
    // Resolving an unknown name does not fail here; the failure comes when the field is read.
    // These fields are resolved once and reused in all three states below.
    for (const std::string& name : names) resolved.push_back(c.ResolveField(rs, name.c_str()));

    // Every reader is run on every column, including those it cannot convert, so failures are
    // compared as well as values.
    const auto compareAll = [&](const char* state) {
        for (std::size_t n = 0; n < names.size(); ++n) {
            for (const Reader& reader : readers) {
                EXPECT_EQ(Outcome([&] { return reader.resolved(resolved[n]); }),
                          Outcome([&] { return reader.byName(names[n].c_str()); }))
                    << state << ", " << reader.what << " of " << names[n];
            }
        }
    };
    // The three states must come in this order, because the same recordset is moved and then
    // closed.
    compareAll("on the row");
    // The table has one row, so a single step leaves no current row.
    rs->MoveNext();
    compareAll("past the last row");
    rs->Close();
    compareAll("closed");
    // Resolved on a closed recordset, a name fails when it is read.
    EXPECT_EQ(Outcome([&] { return c.GetStringField(rs, c.ResolveField(rs, "s_trailing")); }),
              Outcome([&] { return c.GetStringField(rs, "s_trailing"); }));
}

// Several doubles read at once give what reading them one by one gives, in
// the same order: every value before a failure stored, then the failure.
TEST_F(DatabaseConnectionReaders, DoublesReadAtOnceAsOneByOne) {
    const S_DatabaseConnection& c = *db;
    // In the two failing cases further fields follow the bad one, to show that nothing after the
    // failure is stored. The last case repeats one column forty times, so the same field may occur
    // more than once in a call.
    const struct {
        const char* what;
        std::vector<const char*> names;
    } cases[] = {
        {"numbers, NULL and conversions",
         {"d_real", "d_null", "d_int", "l_text", "k_money", "k_single", "k_small", "u_big"}},
        {"an unknown name after two", {"d_real", "d_int", "no_such_field", "d_null"}},
        {"a text that is no number after one", {"d_null", "l_word", "d_real"}},
        {"more than a chunk", std::vector<const char*>(40, "d_real")},
    };
    for (const auto& k : cases) {
        std::vector<S_ResolvedField> fields;
        for (const char* name : k.names) fields.push_back(c.ResolveField(rs, name));
        // No column used here holds 1.0, so an entry still at 1.0 was never written. With the
        // unknown name in third place both arrays must end as 12.5, 12, 1, 1.
        std::vector<double> together(fields.size(), 1.0);
        std::vector<double> apart(fields.size(), 1.0);
        const std::string atOnce = Outcome([&] {
            c.GetDoubleFields(rs, fields.data(), fields.size(), together.data());
            // The empty string makes every successful read look the same to Outcome; the values
            // themselves are compared through the arrays.
            return std::string();
        });
        const std::string oneByOne = Outcome([&] {
            // The exception leaves the loop at the first bad field, which gives the pattern that
            // the joint read has to match.
            for (std::size_t i = 0; i < fields.size(); ++i) {
                apart[i] = c.GetDoubleField(rs, fields[i]);
            }
            return std::string();
        });
        EXPECT_EQ(atOnce, oneByOne) << k.what;
        EXPECT_EQ(together, apart) << k.what;
    }
}

// Fields resolved on one result are kept for another only where resolving
// them there would give the same columns.
TEST_F(DatabaseConnectionReaders, FieldsStillResolveOnlyWhereTheyWouldResolveAlike) {
    const S_DatabaseConnection& c = *db;
    const S_ResolvedField exact[] = {c.ResolveField(rs, "d_real"), c.ResolveField(rs, "s_null")};
    ado::_RecordsetPtr again = db->ExecuteSql("SELECT * FROM r");
    EXPECT_TRUE(c.StillResolves(again, exact, 2));
    // The same two columns exist here but at other positions, so reusing the old fields would read
    // the wrong values.
    ado::_RecordsetPtr other = db->ExecuteSql("SELECT s_null, d_real FROM r");
    EXPECT_FALSE(c.StillResolves(other, exact, 2));
    // Columns are counted from 0, so d_real is now at 1.
    EXPECT_EQ(c.ResolveField(other, "d_real").column, 1);

    // D_REAL does find its column when resolved, yet it is not confirmed for a later result,
    // because the spelling differs from the column's own name.
    const S_ResolvedField byCase = c.ResolveField(rs, "D_REAL");
    const S_ResolvedField missing = c.ResolveField(rs, "no_such_field");
    EXPECT_FALSE(c.StillResolves(again, &byCase, 1));
    EXPECT_FALSE(c.StillResolves(again, &missing, 1));
    EXPECT_FALSE(c.StillResolves(ado::_RecordsetPtr(), exact, 2));

    // The same as a set, which a result of the same statement confirms by
    // its list of columns alone, and only for names spelt as their columns.
    const char* const exactNames[] = {"d_real", "s_null"};
    // One exact name beside one that is not: a single such name is enough to refuse the whole set.
    const char* const byCaseNames[] = {"d_real", "S_NULL"};
    const char* const missingNames[] = {"d_real", "no_such_field"};
    const S_ResolvedFields exactSet = c.ResolveFields(rs, exactNames, 2);
    EXPECT_TRUE(c.StillResolves(again, exactSet));
    EXPECT_FALSE(c.StillResolves(other, exactSet));
    EXPECT_FALSE(c.StillResolves(again, c.ResolveFields(rs, byCaseNames, 2)));
    EXPECT_FALSE(c.StillResolves(again, c.ResolveFields(rs, missingNames, 2)));
    EXPECT_FALSE(c.StillResolves(ado::_RecordsetPtr(), exactSet));
    ado::_RecordsetPtr third = db->ExecuteSql("SELECT * FROM r");
    // The set is resolved on the second result and confirmed on the third, so it is not bound to
    // the first result.
    EXPECT_TRUE(c.StillResolves(third, c.ResolveFields(again, exactNames, 2)));

    // Closing comes last because the checks above still need this recordset open. Its columns were
    // confirmed earlier, so only its being closed can explain the refusal now.
    again->Close();
    EXPECT_FALSE(c.StillResolves(again, exact, 2));
    EXPECT_FALSE(c.StillResolves(again, exactSet));
}

// A row read at once (ReadRow) gives each field as its resolved field gives
// it: the same values, markers, conversions and failures, raised as each is
// converted, whether the result is held in cells or a forward-only one is read
// from its statement, where a kind that needs a variant (the DATE column) and
// a name the result lacks stop the row's read and the fields after them are
// read one at a time.
TEST_F(DatabaseConnectionReaders, RowsReadAtOnceAsFieldByField) {
    const S_DatabaseConnection& c = *db;
    std::vector<std::string> columns;
    const ado::FieldsPtr fields = rs->GetFields();
    for (std::int32_t i = 0; i < fields->GetCount(); ++i) {
        columns.push_back(fields->GetItem(i)->GetName());
    }
    // The unknown name goes in after the first five columns, so a row read from the statement
    // stops at index 5 and the many columns behind it must be read singly.
    std::vector<std::string> amid(columns.begin(), columns.begin() + 5);
    amid.push_back("no_such_field");
    amid.insert(amid.end(), columns.begin() + 5, columns.end());
    // Here the unknown name comes after all the real columns, so the first field to stop a
    // forward-only read is the DATE column k_date_word at index 22. S_TRAILING behind it adds a
    // repeated column under a name in another case.
    std::vector<std::string> after = columns;
    after.push_back("no_such_field");
    after.push_back("S_TRAILING");

    ado::_ConnectionPtr connection = db->GetConnection();
    for (const bool forwardOnly : {false, true}) {
        for (const std::vector<std::string>* names : {&amid, &after}) {
            // Begun before the statement is run and ended only after its recordset is closed, once
            // for each list of names.
            if (forwardOnly) connection->BeginRequest();
            ado::_RecordsetPtr rows = forwardOnly
                                          ? c.ExecuteSql("SELECT * FROM r", ado::adOpenForwardOnly)
                                          : c.ExecuteSql("SELECT * FROM r");
            // These pointers refer to the strings in the lists, which outlive the set and the
            // comparisons.
            std::vector<const char*> texts;
            for (const std::string& name : *names) texts.push_back(name.c_str());
            // A set holds at most kMaxFields names. The longer list has 26 columns and 2 extra
            // names, so a few more columns in the fixture may reach the limit.
            ASSERT_LE(texts.size(), S_ResolvedFields::kMaxFields);
            const S_ResolvedFields set = c.ResolveFields(rows, texts.data(), texts.size());
            // The position of m_text depends on the list: 18 where the unknown name stands before
            // it, 17 where it does not.
            const std::size_t month = static_cast<std::size_t>(
                std::find(names->begin(), names->end(), "m_text") - names->begin());
            const auto compareAll = [&](const char* state) {
                // A new row is filled for each state, so nothing read in an earlier state can be
                // taken for a current value.
                S_FieldsRow row;
                // Called outside Outcome, so it must not throw even past the last row or on a
                // closed recordset. The failure has to appear when a field is converted.
                c.ReadRow(rows, set, &row);
                for (std::size_t n = 0; n < set.count; ++n) {
                    // The same field as the set holds at n, read on its own to give the expected
                    // outcome.
                    const S_ResolvedField one = set[n];
                    const std::string where =
                        std::string(state) + (forwardOnly ? ", forward-only, " : ", ") + texts[n];
                    char buffer[4];
                    EXPECT_EQ(Outcome([&] {
                                  c.CopyStringField(rows, set, row, n, buffer, sizeof buffer);
                                  return std::string(buffer);
                              }),
                              Outcome([&] {
                                  c.CopyStringField(rows, one, buffer, sizeof buffer);
                                  return std::string(buffer);
                              }))
                        << where;
                    EXPECT_EQ(
                        Outcome([&] { return std::to_string(c.GetLongField(rows, set, row, n)); }),
                        Outcome([&] { return std::to_string(c.GetLongField(rows, one)); }))
                        << where;
                    EXPECT_EQ(
                        Outcome([&] {
                            // The marker for NULL and the refusal of a negative number must
                            // survive the row read, so this goes through the same conversions as
                            // the single reader.
                            return std::to_string(c.GetUnsignedLongField(rows, set, row, n));
                        }),
                        Outcome([&] { return std::to_string(c.GetUnsignedLongField(rows, one)); }))
                        << where;
                    EXPECT_EQ(Outcome([&] { return Text(c.GetDoubleField(rows, set, row, n)); }),
                              Outcome([&] { return Text(c.GetDoubleField(rows, one)); }))
                        << where;
                    // The column under test serves as both year and day, with m_text as the month.
                    // Where the year is empty the day is not needed; otherwise the date mixes
                    // fields from different places in the row, some perhaps read with it and some
                    // singly.
                    EXPECT_EQ(Outcome([&] {
                                  return c.GetDateFields(rows, set, row, n, month, n).GetText();
                              }),
                              Outcome([&] {
                                  return c.GetDateFields(rows, one, set[month], one).GetText();
                              }))
                        << where;
                }
            };
            compareAll("on the row");
            // The result has one row, so this step leaves the recordset open but without a current
            // row.
            rows->MoveNext();
            compareAll("past the last row");
            rows->Close();
            compareAll("closed");
            if (forwardOnly) connection->EndRequest();
        }
    }
}
