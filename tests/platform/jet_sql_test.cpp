/*
 * Checks that Jet SQL comes out as text SQLite can run, first by comparing strings and then by
 * running the result. The translation tests hand TranslateToSqlite a Jet text and expect either
 * exact SQLite text or a com::_com_error. The fixture opens an in-memory database, registers the
 * Jet functions on it and sends Jet queries through the translator, so that rewritten jet_datepart
 * calls meet their implementation. The mask query's constants serve both halves, so a change to
 * its select list also moves the column positions that the row check indexes.
 */
#include "ado/jetsql/jet_sql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "com/com_error.h"

namespace {

using ado::jetsql::TranslateToSqlite;

// The select list of the mask query, as the engine writes it and as it must
// come out for SQLite.
const std::string kMaskSelectJet =
    "SELECT RF_OVEX_MASK.RR_REFERENCE, RF_OVEX_MASK.RULE_TYPE, RF_OVEX_MASK.VALID_FROM, "
    "RF_OVEX_MASK.VALID_TO, DatePart(\"yyyy\",RF_OVEX_MASK.VALID_FROM) AS d_valid_from_yyyy, "
    "DatePart(\"m\",RF_OVEX_MASK.VALID_FROM) AS d_valid_from_mm, "
    "DatePart(\"d\",RF_OVEX_MASK.VALID_FROM) AS d_valid_from_dd, "
    "DatePart(\"yyyy\",RF_OVEX_MASK.VALID_TO) AS d_valid_to_yyyy, "
    "DatePart(\"m\",RF_OVEX_MASK.VALID_TO) AS d_valid_to_mm,"
    "DatePart(\"d\",RF_OVEX_MASK.VALID_TO) AS d_valid_to_dd, RF_OVEX_MASK.MASK_ID, "
    "RF_OVEX_MASK.MASK_ARGMT, RF_OVEX_MASK.FREQ_MIN, RF_OVEX_MASK.FREQ_MAX, "
    "RF_OVEX_MASK.RR_REGION, RF_OVEX_MASK.RR_SERVICE, RF_OVEX_MASK.LINK_DIRECTION, "
    "RF_OVEX_MASK.RF_DIAM, RF_OVEX_MASK.RF_BAND_WDTH, RF_OVEX_MASK.RF_PATTERN, "
    "RF_OVEX_MASK.RF_PATTERN_RR FROM RF_OVEX_MASK ";
// Differs from the Jet text in the six DatePart calls alone: the function becomes jet_datepart and
// its interval goes from double to single quotes. The rest must match to the blank, even the
// missing one after d_valid_to_mm, because whole strings are compared.
const std::string kMaskSelectSqlite =
    "SELECT RF_OVEX_MASK.RR_REFERENCE, RF_OVEX_MASK.RULE_TYPE, RF_OVEX_MASK.VALID_FROM, "
    "RF_OVEX_MASK.VALID_TO, jet_datepart('yyyy',RF_OVEX_MASK.VALID_FROM) AS d_valid_from_yyyy, "
    "jet_datepart('m',RF_OVEX_MASK.VALID_FROM) AS d_valid_from_mm, "
    "jet_datepart('d',RF_OVEX_MASK.VALID_FROM) AS d_valid_from_dd, "
    "jet_datepart('yyyy',RF_OVEX_MASK.VALID_TO) AS d_valid_to_yyyy, "
    "jet_datepart('m',RF_OVEX_MASK.VALID_TO) AS d_valid_to_mm,"
    "jet_datepart('d',RF_OVEX_MASK.VALID_TO) AS d_valid_to_dd, RF_OVEX_MASK.MASK_ID, "
    "RF_OVEX_MASK.MASK_ARGMT, RF_OVEX_MASK.FREQ_MIN, RF_OVEX_MASK.FREQ_MAX, "
    "RF_OVEX_MASK.RR_REGION, RF_OVEX_MASK.RR_SERVICE, RF_OVEX_MASK.LINK_DIRECTION, "
    "RF_OVEX_MASK.RF_DIAM, RF_OVEX_MASK.RF_BAND_WDTH, RF_OVEX_MASK.RF_PATTERN, "
    "RF_OVEX_MASK.RF_PATTERN_RR FROM RF_OVEX_MASK ";

// The mask query's tail for FSS, down, 10932 .. upper and day D; the examination
// variant inserts its conditions after the service.
std::string MaskWhere(const std::string& upper, const std::string& day,
                      const std::string& examConditions = "") {
    // The same tail serves as input and as expected output: day is passed as #01/15/2024# for the
    // Jet side and as '2024-01-15' for SQLite. The upper bound is text so that a form such as
    // 1.23457e+07 reaches the translator unchanged. examConditions must be empty or end in a
    // blank, since AND follows it directly.
    return "WHERE RF_OVEX_MASK.FREQ_MIN <= " + upper +
           " AND RF_OVEX_MASK.FREQ_MAX >= 10932 AND RF_OVEX_MASK.RR_SERVICE = 'FSS' " +
           examConditions +
           "AND RF_OVEX_MASK.LINK_DIRECTION = 'down' AND (RF_OVEX_MASK.VALID_FROM <= " + day +
           "      OR RF_OVEX_MASK.VALID_FROM IS NULL) AND (RF_OVEX_MASK.VALID_TO >= " + day +
           " OR RF_OVEX_MASK.VALID_TO IS NULL) ORDER BY RF_OVEX_MASK.RULE_ID, "
           "RF_OVEX_MASK.RR_REFERENCE, RF_OVEX_MASK.MASK_ID, RF_OVEX_MASK.FREQ_MIN, "
           "RF_OVEX_MASK.FREQ_MAX, RF_OVEX_MASK.RF_DIAM, RF_OVEX_MASK.RF_BAND_WDTH ";
}

// The parentheses matter: AND binds tighter than OR, so without them a row with MASK_ID 152 would
// pass whatever its MASK_ARGMT.
const char* const kExam2 =
    "AND RF_OVEX_MASK.MASK_ARGMT = 6 AND (RF_OVEX_MASK.MASK_ID = 150 OR RF_OVEX_MASK.MASK_ID = "
    "152) ";

// A Jet text and the exact SQLite text expected for it, blanks included.
struct Translation {
    std::string jet;
    std::string sqlite;
};

TEST(JetSqlTranslate, EngineTextsAndDialectElements) {
    // Date fields are padded so that comparing them as text follows date order: #1/5/2024# gives
    // '2024-01-05'. A time of midnight is dropped, which makes #1/15/2024 0:00:00# equal to the
    // plain date. On the twelve-hour clock 12:30 AM is hour 0 and 1:05:09 pm is hour 13.
    static const Translation cases[] = {
        // The engine's own texts.
        {kMaskSelectJet + MaskWhere("10968", "#01/15/2024#"),
         kMaskSelectSqlite + MaskWhere("10968", "'2024-01-15'")},
        {kMaskSelectJet + MaskWhere("1.23457e+07", "#12/31/2024#", kExam2),
         kMaskSelectSqlite + MaskWhere("1.23457e+07", "'2024-12-31'", kExam2)},
        {kMaskSelectJet + MaskWhere("10968", "#01/15/2024#", "AND RF_OVEX_MASK.MASK_ARGMT <> 6 "),
         kMaskSelectSqlite +
             MaskWhere("10968", "'2024-01-15'", "AND RF_OVEX_MASK.MASK_ARGMT <> 6 ")},
        {"SELECT * FROM OVEX_TIME WHERE OVEX_TIME.MASK_ID = 42 ORDER BY MASK_STEP ",
         "SELECT * FROM OVEX_TIME WHERE OVEX_TIME.MASK_ID = 42 ORDER BY MASK_STEP "},
        {"SELECT OVEX_SPECIAL_CASES.OVEX, OVEX_SPECIAL_CASES.ADJUST_FACT FROM OVEX_SPECIAL_CASES "
         "WHERE  MASK_ID = 75 AND ES_LAT_MIN <= -1e-05 AND ES_LAT_MAX > -1e-05 ",
         "SELECT OVEX_SPECIAL_CASES.OVEX, OVEX_SPECIAL_CASES.ADJUST_FACT FROM OVEX_SPECIAL_CASES "
         "WHERE  MASK_ID = 75 AND ES_LAT_MIN <= -1e-05 AND ES_LAT_MAX > -1e-05 "},
        {"SELECT GENERIC_SERVICE FROM RF_SERVICE_CLASS WHERE  RF_SERVICE_CLASS.SPACE_STATION_CLASS "
         "= 'F''X' OR RF_SERVICE_CLASS.BASE_TRANSMIT_CLASS = 'F''X' OR "
         "RF_SERVICE_CLASS.ROAMING_RECEIVE_CLASS = 'F''X' ",
         "SELECT GENERIC_SERVICE FROM RF_SERVICE_CLASS WHERE  RF_SERVICE_CLASS.SPACE_STATION_CLASS "
         "= 'F''X' OR RF_SERVICE_CLASS.BASE_TRANSMIT_CLASS = 'F''X' OR "
         "RF_SERVICE_CLASS.ROAMING_RECEIVE_CLASS = 'F''X' "},
        // String literals: double quotes become single, quoted text is opaque.
        {"SELECT \"it's\", \"say \"\"hi\"\"\"", "SELECT 'it''s', 'say \"hi\"'"},
        {"x = 'a''b' OR y = '#13/13/2024# DatePart(\"zz\",[q]) ; -- x'",
         "x = 'a''b' OR y = '#13/13/2024# DatePart(\"zz\",[q]) ; -- x'"},
        {"x = \"#1/1/2024# [a] 'q'\"", "x = '#1/1/2024# [a] ''q'''"},
        {"x = \"\"", "x = ''"},
        // Date literals: month first, one or two digits, optional time.
        {"#1/5/2024#", "'2024-01-05'"},
        {"#2/29/2024#", "'2024-02-29'"},
        {"#01/15/2024 12:00:00#", "'2024-01-15 12:00:00'"},
        {"#1/15/2024 7:05#", "'2024-01-15 07:05:00'"},
        {"#1/15/2024 0:00:00#", "'2024-01-15'"},
        {"#1/15/2024 12:30:00 AM#", "'2024-01-15 00:30:00'"},
        {"#1/15/2024 1:05:09 pm#", "'2024-01-15 13:05:09'"},
        {"#2024-01-15#", "'2024-01-15'"},
        {"# 2024-1-5 23:59:59 #", "'2024-01-05 23:59:59'"},
        {"#12/31/9999#<>#1/1/0100#", "'9999-12-31'<>'0100-01-01'"},
        // Names, operators, numbers.
        {"SELECT [My Table].[Col 1] AS a FROM [My Table]",
         "SELECT \"My Table\".\"Col 1\" AS a FROM \"My Table\""},
        {"[a\"b]", "\"a\"\"b\""},
        {"`a;b` ; ", "\"a;b\" "},
        {"SELECT * FROM T WHERE (a <> 1 AND b IS NULL) OR c >= 1.5E-3 OR d < .5 ORDER BY a",
         "SELECT * FROM T WHERE (a <> 1 AND b IS NULL) OR c >= 1.5E-3 OR d < .5 ORDER BY a"},
        {"a--1 - -2 /*x*/", "a- -1 - -2 / *x*/"},
        // DatePart: any case, blanks, single-quoted interval; not a qualified name.
        {"datepart ( 'WW' ,x)", "jet_datepart('ww' ,x)"},
        {"DatePart(I, x)", "jet_datepart(I, x)"},
        {"T.DatePart, DatePart FROM T", "T.DatePart, DatePart FROM T"},
        // One statement; a closing ";" and blanks after it are accepted.
        {"SELECT 1;", "SELECT 1"},
        {"SELECT 1 ; \t\n", "SELECT 1 "},
        {"", ""},
    };
    for (const Translation& c : cases) {
        // Caught per case, so a refused text is reported with its input and the remaining cases
        // still run.
        try {
            EXPECT_EQ(TranslateToSqlite(c.jet), c.sqlite) << "input: " << c.jet;
        } catch (const com::_com_error& e) {
            ADD_FAILURE() << "input: " << c.jet << " threw " << e.Description();
        }
    }
}

TEST(JetSqlTranslate, MalformedTextIsASyntaxError) {
    // Several cases sit just past a limit: February 29 in 2023, hour 24, minute 60, year 99, 13:00
    // with PM. In x = 'abc'' the last two quotes are one escaped quote, so the literal never
    // closes. After the closing semicolon not even a comment or a second semicolon may follow. A
    // number may not run straight into letters, which rules out 0x1F.
    static const char* const cases[] = {
        "SELECT * FROM T WHERE D >= #13/01/2024#",
        "#02/30/2024#",
        "#2/29/2023#",
        "#0/10/2024#",
        "#1/15/2024 24:00:00#",
        "#1/15/2024 12:60#",
        "#1/15/2024 12:00:00 XM#",
        "#1/15/2024 13:00 PM#",
        "#1/15/2024#12:00#",
        "#1/15/24#",
        "#1/1/0099#",
        "#2024-13-01#",
        "#123/1/2024#",
        "##",
        "x >= #01/15/2024",
        "x = 'abc",
        "x = 'abc''",
        "x = \"abc",
        "x = \"abc\"\"",
        "SELECT [abc",
        "SELECT []",
        "SELECT [a[b]",
        "SELECT `'` ; SELECT '",
        "SELECT ``",
        "SELECT 1; SELECT 2",
        "SELECT 1;;",
        "SELECT 1; -- comment",
        "DatePart(\"x\", d)",
        "DatePart(\"yyyyy\", d)",
        "DatePart('', d)",
        "DatePart(\"ww\", d) + DatePart(\"hh\", d)",
        "SELECT 12abc",
        "SELECT 0x1F",
    };
    // Copied into strings because the text added next holds a NUL byte, which a table of const
    // char* cannot carry.
    std::vector<std::string> texts(std::begin(cases), std::end(cases));
    static const char kWithNul[] = "SELECT 'a\0'; DROP TABLE T";
    // The length is given because a string made from the pointer alone would stop at the NUL. It
    // would hold the 9 characters SELECT 'a and be refused for its open quote, leaving the NUL
    // untested. sizeof counts the terminator, hence the minus one.
    texts.push_back(std::string(kWithNul, sizeof kWithNul - 1));
    for (const std::string& text : texts) {
        try {
            const std::string out = TranslateToSqlite(text);
            ADD_FAILURE() << "input: " << text << " translated to: " << out;
        } catch (const com::_com_error& e) {
            // Throwing is not enough: the error must carry the OLE DB code for errors in a
            // command, error info and a non-empty description.
            EXPECT_EQ(e.Error(), com::DB_E_ERRORSINCOMMAND) << "input: " << text;
            EXPECT_TRUE(e.HasErrorInfo()) << "input: " << text;
            EXPECT_FALSE(e.Description().empty()) << "input: " << text;
        }
    }
}

TEST(JetSqlTranslate, DescriptionNamesTheBadDateAndStaysShort) {
    try {
        // Month and day are each within 1-12 and 1-31, so it takes a calendar check to refuse this
        // date.
        TranslateToSqlite("SELECT * FROM T WHERE D = #02/30/2024#");
        FAIL() << "no error";
    } catch (const com::_com_error& e) {
        EXPECT_NE(e.Description().find("#02/30/2024#"), std::string::npos) << e.Description();
    }
    try {
        // The literal is never closed and runs for 100000 characters, so a message that copied the
        // text from the quote on would break the limit of 200.
        TranslateToSqlite("x = '" + std::string(100000, 'a'));
        FAIL() << "no error";
    } catch (const com::_com_error& e) {
        EXPECT_LT(e.Description().size(), 200u);
    }
}

// An in-memory SQLite database with the Jet functions registered.
class JetSqlOnSqlite : public ::testing::Test {
  protected:
    // SQLite functions belong to a connection and their names are resolved when a statement is
    // prepared, so registration has to come before the first Query. GoogleTest builds a new
    // fixture object per test, so each test starts with an empty database.
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        ASSERT_EQ(ado::jetsql::RegisterJetFunctions(db_), SQLITE_OK);
    }
    // sqlite3_close refuses to close while a prepared statement is still open, so Query must have
    // finalized its statements by now.
    void TearDown() override { sqlite3_close(db_); }

    // Runs SQLite text as it stands, without translation. A failed ASSERT returns from this helper
    // alone; the calling test goes on.
    void Exec(const std::string& sql) {
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
            << (err ? err : "") << "\n in: " << sql;
    }

    // Runs a Jet text; each row comes back as its columns joined by "|",
    // NULL written as "NULL". A SQLite error is returned as "error: ...".
    std::vector<std::string> Query(const std::string& jet) {
        // A text the translator refuses throws out of Query; it does not become an error row.
        const std::string sql = TranslateToSqlite(jet);
        sqlite3_stmt* raw = nullptr;
        // On failure SQLite leaves raw null, so this early return has nothing to finalize.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
            return {std::string("error: ") + sqlite3_errmsg(db_)};
        }
        // Takes over the statement so that it is finalized on every way out from here, an
        // exception included.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
        std::vector<std::string> rows;
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(raw); ++i) {
                if (i) row += '|';
                // SQLite converts the value to text: an integer month reads 1, a REAL reads
                // -150.0. A null pointer marks SQL NULL, which keeps it apart from an empty text.
                const unsigned char* text = sqlite3_column_text(raw, i);
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            rows.push_back(row);
        }
        // An error raised while the statement runs, such as one from jet_datepart, ends the loop
        // and lands here. Rows read before it stay in front of the error row.
        if (rc != SQLITE_DONE) rows.push_back(std::string("error: ") + sqlite3_errmsg(db_));
        return rows;
    }

    sqlite3* db_ = nullptr;
};

TEST_F(JetSqlOnSqlite, MaskQuerySelectsByValidityAsJetDoes) {
    // Dates are stored as text and compared as text, where a longer string sorts after its own
    // prefix. On 2024-01-15, rule 4 therefore stays because its end at 12:00:00 sorts after the
    // plain date, while rule 6 drops out because it starts at 08:00:00. Rules 2 and 5 miss the
    // day, rule 8 starts at 10968.5, above 10968, and rules 9 and 11 have the wrong service or
    // direction. Rules 1 and 7 test equality at a bound, and NULL dates leave a side open.
    Exec(R"(CREATE TABLE RF_OVEX_MASK (RULE_ID INTEGER, RR_REFERENCE TEXT, RULE_TYPE TEXT,
        VALID_FROM DATE, VALID_TO DATE, MASK_ID INTEGER, MASK_ARGMT INTEGER, FREQ_MIN REAL,
        FREQ_MAX REAL, RR_REGION TEXT, RR_SERVICE TEXT, LINK_DIRECTION TEXT, RF_DIAM REAL,
        RF_BAND_WDTH REAL, RF_PATTERN TEXT, RF_PATTERN_RR TEXT);
    INSERT INTO RF_OVEX_MASK (RULE_ID, MASK_ID, MASK_ARGMT, VALID_FROM, VALID_TO, FREQ_MIN, FREQ_MAX,
        RR_SERVICE, LINK_DIRECTION) VALUES
      (1, 10, 0, '2023-01-01', '2024-01-15', 10700, 11700, 'FSS', 'down'),
      (2, 11, 0, '2024-01-16', NULL, 10700, 11700, 'FSS', 'down'),
      (3, 12, 0, NULL, NULL, 10700, 11700, 'FSS', 'down'),
      (4, 13, 6, '1899-12-30', '2024-01-15 12:00:00', 10700, 11700, 'FSS', 'down'),
      (5, 14, 0, NULL, '2024-01-14 23:59:59', 10700, 11700, 'FSS', 'down'),
      (6, 15, 0, '2024-01-15 08:00:00', NULL, 10700, 11700, 'FSS', 'down'),
      (7, 16, 0, NULL, NULL, 10968, 11200, 'FSS', 'down'),
      (8, 17, 0, NULL, NULL, 10968.5, 11200, 'FSS', 'down'),
      (9, 18, 0, NULL, NULL, 10700, 11700, 'BSS', 'down'),
      (10, 150, 6, NULL, NULL, 10700, 11700, 'FSS', 'down'),
      (11, 19, 0, NULL, NULL, 10700, 11700, 'FSS', 'up');)");

    std::vector<std::string> found;
    for (const std::string& row : Query(kMaskSelectJet + MaskWhere("10968", "#01/15/2024#"))) {
        // MASK_ID and the six date parts.
        std::vector<std::string> cols;
        std::size_t start = 0;
        // Cuts the row at each bar; what follows the last bar is added after the loop. This relies
        // on the test data holding no bar of its own.
        for (std::size_t bar; (bar = row.find('|', start)) != std::string::npos; start = bar + 1) {
            cols.push_back(row.substr(start, bar - start));
        }
        cols.push_back(row.substr(start));
        // Guards the fixed indices used next, and stops the test if the select list changes its
        // length.
        ASSERT_EQ(cols.size(), 21u) << row;
        // Index 10 is MASK_ID, 4 to 6 the parts of VALID_FROM and 7 to 9 those of VALID_TO. The
        // parts are numbers, so January is 1 and not 01.
        found.push_back(cols[10] + ":" + cols[4] + "-" + cols[5] + "-" + cols[6] + "/" + cols[7] +
                        "-" + cols[8] + "-" + cols[9]);
    }
    const std::vector<std::string> expected = {
        "10:2023-1-1/2024-1-15",
        "12:NULL-NULL-NULL/NULL-NULL-NULL",
        "13:1899-12-30/2024-1-15",
        "16:NULL-NULL-NULL/NULL-NULL-NULL",
        "150:NULL-NULL-NULL/NULL-NULL-NULL",
    };
    EXPECT_EQ(found, expected);

    // Masks 13 and 150 both have MASK_ARGMT 6 and are valid on the day, but 13 is not among the
    // wanted IDs.
    const std::vector<std::string> exam2 =
        Query("SELECT MASK_ID FROM RF_OVEX_MASK " + MaskWhere("10968", "#01/15/2024#", kExam2));
    EXPECT_EQ(exam2, std::vector<std::string>{"150"});
}

TEST_F(JetSqlOnSqlite, QuotedClassAndLatitudeQueries) {
    Exec(R"(CREATE TABLE RF_SERVICE_CLASS (GENERIC_SERVICE TEXT, SPACE_STATION_CLASS TEXT,
        BASE_TRANSMIT_CLASS TEXT, ROAMING_RECEIVE_CLASS TEXT);
    INSERT INTO RF_SERVICE_CLASS VALUES ('FSS  ', 'FX', NULL, NULL), ('BSS', NULL, 'F''X', NULL);
    CREATE TABLE OVEX_SPECIAL_CASES (MASK_ID INTEGER, ES_LAT_MIN REAL, ES_LAT_MAX REAL, OVEX REAL,
        ADJUST_FACT REAL);
    INSERT INTO OVEX_SPECIAL_CASES VALUES (75, -10, 0, -150, 0.2), (75, 0, 10, -140, 0.1),
        (74, -10, 0, -1, 0);)");
    // The doubled quote must reach SQLite as one character, so F'X is found and FX is not. The
    // matching row has NULL in the other two class columns, which does not spoil the OR.
    EXPECT_EQ(Query("SELECT GENERIC_SERVICE FROM RF_SERVICE_CLASS WHERE  "
                    "RF_SERVICE_CLASS.SPACE_STATION_CLASS = 'F''X' OR "
                    "RF_SERVICE_CLASS.BASE_TRANSMIT_CLASS = 'F''X' OR "
                    "RF_SERVICE_CLASS.ROAMING_RECEIVE_CLASS = 'F''X' "),
              std::vector<std::string>{"BSS"});
    // At latitude 0 two ranges of mask 75 touch. The strict lower test drops the one from 0 to 10,
    // leaving exactly one row.
    EXPECT_EQ(
        Query("SELECT OVEX_SPECIAL_CASES.OVEX, OVEX_SPECIAL_CASES.ADJUST_FACT FROM "
              "OVEX_SPECIAL_CASES WHERE  MASK_ID = 75 AND ES_LAT_MIN < 0 AND ES_LAT_MAX >= 0 "),
        std::vector<std::string>{"-150.0|0.2"});
}

// The interval is a bare name where the test adds the quotes itself, and a whole SQL expression
// where it is computed at run time.
struct DatePartCase {
    const char* interval;
    const char* date;  // a Jet expression
    const char* expected;
};

TEST_F(JetSqlOnSqlite, DatePartIntervals) {
    // Weeks start on Sunday and week 1 is the one holding January 1. 2023 began on a Sunday, so
    // December 30, day 364, closes week 52 and December 31 opens week 53. For a negative day count
    // the fraction still runs forward: -1.25 is one day before 1899-12-30, at 06:00.
    static const DatePartCase cases[] = {
        {"yyyy", "'2024-01-15'", "2024"},
        {"q", "'2024-03-31'", "1"},
        {"q", "'2024-04-01'", "2"},
        {"q", "'2024-12-31'", "4"},
        {"m", "#12/31/2024#", "12"},
        {"y", "'2024-12-31'", "366"},
        {"y", "'1900-03-01'", "60"},  // 1900 is not a leap year
        {"d", "'2024-02-29 23:59:59'", "29"},
        {"w", "'2024-01-14'", "1"},  // Sunday
        {"w", "'2024-01-20'", "7"},  // Saturday
        {"w", "'1800-03-01'", "7"},
        {"w", "'1600-02-29'", "3"},
        {"w", "'0100-01-01'", "6"},
        {"ww", "'2022-01-01'", "1"},  // Saturday: still week 1
        {"ww", "'2022-01-02'", "2"},  // first Sunday starts week 2
        {"ww", "'2023-12-30'", "52"},
        {"ww", "'2023-12-31'", "53"},
        {"ww", "'2024-12-31'", "53"},
        {"ww", "'9999-12-31'", "53"},
        {"h", "'2024-01-15 12:34:56'", "12"},
        {"n", "'2024-01-15 12:34:56'", "34"},
        {"s", "'2024-01-15 12:34:56'", "56"},
        {"h", "'2024-01-15'", "0"},
        {"h", "'2024-01-15T07:08'", "7"},
        {"s", "'2024-01-15 07:08:09.75'", "9"},
        // Day counts from 1899-12-30, the time as the fraction.
        {"d", "45306", "15"},
        {"h", "45306.75", "18"},
        {"yyyy", "0", "1899"},
        {"d", "-1.25", "29"},
        {"h", "-1.25", "6"},
        {"d", "1.9999999", "1"},  // rounds to the next midnight
        {"yyyy", "-657434", "100"},
        {"yyyy", "2958465.5", "9999"},
        // NULL in, NULL out.
        {"yyyy", "NULL", "NULL"},
        // An interval in any case.
        {"YYYY", "'2024-01-15'", "2024"},
        {"yYyY", "'2024-01-15'", "2024"},
        {"Q", "'2024-08-01'", "3"},
        {"M", "'2024-08-01'", "8"},
        {"Y", "'2024-02-01'", "32"},
        {"D", "'2024-08-01'", "1"},
        {"W", "'2024-01-15'", "2"},  // Monday
        {"wW", "'2024-01-07'", "2"},
        {"H", "'2024-01-15 12:34:56'", "12"},
        {"N", "'2024-01-15 12:34:56'", "34"},
        {"S", "'2024-01-15 12:34:56'", "56"},
    };
    for (const DatePartCase& c : cases) {
        const std::string jet =
            std::string("SELECT DatePart(\"") + c.interval + "\", " + c.date + ")";
        // An SQLite error would come back as a row too, so this comparison also catches it and
        // shows its message.
        EXPECT_EQ(Query(jet), std::vector<std::string>{c.expected}) << jet;
    }
}

// An interval that is no literal is read when the statement runs, by the
// same rule as a literal one.
TEST_F(JetSqlOnSqlite, DatePartIntervalsComputedWhenTheStatementRuns) {
    // Joining an empty string makes the argument an expression, so the translator lets it through
    // and jet_datepart has to judge the interval itself. A NULL interval gives NULL, not an error.
    static const DatePartCase cases[] = {
        {"'yyyy' || ''", "'2024-01-15'", "2024"},
        {"upper('ww')", "'2024-01-07'", "2"},
        {"lower('N')", "'2024-01-15 12:34:56'", "34"},
        {"'q' || ''", "45306", "1"},
        {"NULL", "'2024-01-15'", "NULL"},
    };
    for (const DatePartCase& c : cases) {
        const std::string jet = std::string("SELECT DatePart(") + c.interval + ", " + c.date + ")";
        EXPECT_EQ(Query(jet), std::vector<std::string>{c.expected}) << jet;
    }
    // The interval must match in full: 'd' followed by a NUL is not d, and the blank in 'w ' is
    // not trimmed.
    static const char* const refused[] = {"'yyy' || ''",    "'yyyyy' || ''", "'' || ''",
                                          "'d' || char(0)", "'w ' || ''",    "'hh' || ''"};
    for (const char* interval : refused) {
        const std::string jet = std::string("SELECT DatePart(") + interval + ", '2024-01-15')";
        const std::vector<std::string> rows = Query(jet);
        ASSERT_EQ(rows.size(), 1u) << jet;
        EXPECT_EQ(rows[0], "error: Invalid procedure call or argument (DatePart interval)") << jet;
    }
}

TEST_F(JetSqlOnSqlite, DatePartRejectsWhatIsNotADate) {
    // The two day counts lie one outside the accepted range, which runs from -657434 (0100-01-01)
    // to 2958465 (9999-12-31). The blob is refused for its type.
    static const char* const cases[] = {
        "SELECT DatePart(\"d\", '2024-02-30')", "SELECT DatePart(\"d\", 'soon')",
        "SELECT DatePart(\"d\", -657435)",      "SELECT DatePart(\"d\", 2958466)",
        "SELECT DatePart(\"d\", x'00')",        "SELECT DatePart('zz' || '', '2024-01-01')",
    };
    for (const char* jet : cases) {
        const std::vector<std::string> rows = Query(jet);
        ASSERT_EQ(rows.size(), 1u) << jet;
        // Searching backwards from position 0 can match at the start alone, so this tests for the
        // prefix and leaves the message open.
        EXPECT_EQ(rows[0].rfind("error: ", 0), 0u) << jet << " gave " << rows[0];
    }
}

}  // namespace
