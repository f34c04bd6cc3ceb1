// The SQL texts the engine runs, character for character: the limits database
// is queried with exactly these texts on every provider.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include "limits_test_database.h"
#include "ovex_limitsaccess.h"

namespace {

using limitstest::ExtractionResult;
using limitstest::LimitsDatabase;
using limitstest::Service;
using limitstest::StatementLog;

// The trailing space is needed because the WHERE clause follows directly. The missing space after
// "d_valid_to_mm," belongs to the exact text as well and must not be tidied up.
const std::string kMaskSelect =
    "SELECT RF_OVEX_MASK.RR_REFERENCE, RF_OVEX_MASK.RULE_TYPE, RF_OVEX_MASK.VALID_FROM, "
    "RF_OVEX_MASK.VALID_TO, DatePart(\"yyyy\",RF_OVEX_MASK.VALID_FROM) AS d_valid_from_yyyy, "
    "DatePart(\"m\",RF_OVEX_MASK.VALID_FROM) AS d_valid_from_mm, "
    "DatePart(\"d\",RF_OVEX_MASK.VALID_FROM) AS d_valid_from_dd, "
    "DatePart(\"yyyy\",RF_OVEX_MASK.VALID_TO) AS d_valid_to_yyyy, "
    "DatePart(\"m\",RF_OVEX_MASK.VALID_TO) AS d_valid_to_mm,"
    "DatePart(\"d\",RF_OVEX_MASK.VALID_TO) AS d_valid_to_dd, "
    "RF_OVEX_MASK.MASK_ID, RF_OVEX_MASK.MASK_ARGMT, RF_OVEX_MASK.FREQ_MIN, "
    "RF_OVEX_MASK.FREQ_MAX, RF_OVEX_MASK.RR_REGION, RF_OVEX_MASK.RR_SERVICE, "
    "RF_OVEX_MASK.LINK_DIRECTION, RF_OVEX_MASK.RF_DIAM, RF_OVEX_MASK.RF_BAND_WDTH, "
    "RF_OVEX_MASK.RF_PATTERN, RF_OVEX_MASK.RF_PATTERN_RR FROM RF_OVEX_MASK ";
// The text ends in a space, which the comparisons of whole statements include.
const std::string kMaskOrder =
    "ORDER BY RF_OVEX_MASK.RULE_ID, RF_OVEX_MASK.RR_REFERENCE, RF_OVEX_MASK.MASK_ID, "
    "RF_OVEX_MASK.FREQ_MIN, RF_OVEX_MASK.FREQ_MAX, RF_OVEX_MASK.RF_DIAM, "
    "RF_OVEX_MASK.RF_BAND_WDTH ";

// A comma as decimal point, to show that the texts do not follow the global locale.
struct CommaDecimal : std::numpunct<char> {
    // Under these rules a stream that follows the global locale would write 11450.123 as
    // 11.450,123, which would break the SQL.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // One character with the value 3, meaning groups of three digits.
    std::string do_grouping() const override { return "\3"; }
};

// Sets the global locale for the life of the object.
class GlobalLocale {
  public:
    // std::locale::global returns the locale it replaces, which is kept for the destructor.
    // Streams created from now on take the new one.
    explicit GlobalLocale(const std::locale& locale) : previous_(std::locale::global(locale)) {}
    // Runs also when a failed ASSERT leaves the test early, so later tests do not inherit the
    // locale.
    ~GlobalLocale() { std::locale::global(previous_); }

  private:
    std::locale previous_;
};

class SqlTextTest : public ::testing::Test {
  protected:
    // Mask 42 has argument 0 and the other mask has a null identifier and argument 5, so one
    // extraction shows the step queries on both step tables.
    SqlTextTest()
        : database_(limitstest::AllTables() +
                    limitstest::MaskRow{"42", "0", 10900, 11000}.Insert() +
                    limitstest::MaskRow{"NULL", "5", 10900, 11000}.Insert()),
          connection_(database_.Open()),
          log_(*connection_),
          engine_(*connection_) {}

    // Returns every statement logged since the fixture was made, not only those of this call. A
    // test that calls it repeatedly must remember how many it has already seen.
    std::vector<std::string> Extract(const std::string& service, double frequency, double bandwidth,
                                     std::uint32_t date) {
        ExtractionResult result;
        result.status = engine_.Extract_Limits(OVEX_LINK_DOWN, Service(service.c_str()), frequency,
                                               bandwidth, date, &result.exams, &result.count);
        return log_.Texts();
    }

    // Members are built in this order and destroyed in reverse: the log and the engine both use
    // the connection, which in turn needs the database file.
    LimitsDatabase database_;
    std::unique_ptr<S_DatabaseConnection> connection_;
    StatementLog log_;
    Ovex_LimitsAccess engine_;
};

TEST_F(SqlTextTest, MaskQueryAndStepQueries) {
    // The frequency is in MHz and the bandwidth in Hz: half of 36000000 Hz is 18 MHz, which gives
    // the bounds 10950 + 18 = 10968 and 10950 - 18 = 10932.
    const std::vector<std::string> texts = Extract("FSS", 10950, 36000000, 20240115);
    // One mask query and one step query for each of the two masks. It must be an ASSERT, because
    // the entries are indexed below.
    ASSERT_EQ(texts.size(), 3u);
    // The day 20240115 is written as #01/15/2024#, month first. The run of spaces before the first
    // OR is part of the expected text.
    EXPECT_EQ(texts[0], kMaskSelect +
                            "WHERE RF_OVEX_MASK.FREQ_MIN <= 10968 AND RF_OVEX_MASK.FREQ_MAX >= "
                            "10932 AND RF_OVEX_MASK.RR_SERVICE = 'FSS' AND "
                            "RF_OVEX_MASK.LINK_DIRECTION = 'down' AND "
                            "(RF_OVEX_MASK.VALID_FROM <= #01/15/2024#      OR "
                            "RF_OVEX_MASK.VALID_FROM IS NULL) AND (RF_OVEX_MASK.VALID_TO >= "
                            "#01/15/2024# OR RF_OVEX_MASK.VALID_TO IS NULL) " +
                            kMaskOrder);
    // The mask without identifier asks for MASK_ID -1 among the special cases.
    EXPECT_EQ(texts[1],
              "SELECT * FROM OVEX_SPECIAL_CASES WHERE OVEX_SPECIAL_CASES.MASK_ID = -1 "
              "ORDER BY MASK_STEP ");
    // Argument 0 leads to OVEX_TIME, while argument 5 of the other mask led to OVEX_SPECIAL_CASES.
    EXPECT_EQ(texts[2], "SELECT * FROM OVEX_TIME WHERE OVEX_TIME.MASK_ID = 42 ORDER BY MASK_STEP ");
}

// Each bound is the frequency plus or minus half the bandwidth, converted from Hz to MHz. A
// bandwidth of 2 moves 0.5 by 0.000001, and 200000 moves 0.1 by 0.1, giving 0.2 and 0. Values that
// need more than six digits, such as 12345679, must come out in full and not as a rounded exponent
// form.
TEST_F(SqlTextTest, BoundsAndDayAsWritten) {
    struct Case {
        double frequency;
        double bandwidth;
        std::uint32_t date;
        const char* where;
    } const cases[] = {
        {11450.123, 0, 20241231,
         "WHERE RF_OVEX_MASK.FREQ_MIN <= 11450.123 AND RF_OVEX_MASK.FREQ_MAX >= 11450.123 "},
        {12345678, 2000000, 20240115,
         "WHERE RF_OVEX_MASK.FREQ_MIN <= 12345679 AND RF_OVEX_MASK.FREQ_MAX >= 12345677 "},
        {0.5, 2, 20240115,
         "WHERE RF_OVEX_MASK.FREQ_MIN <= 0.500001 AND RF_OVEX_MASK.FREQ_MAX >= 0.499999 "},
        // Six digits that hold the value keep today's layout, exponent included.
        {1.5e20, 0, 20240115,
         "WHERE RF_OVEX_MASK.FREQ_MIN <= 1.5e+20 AND RF_OVEX_MASK.FREQ_MAX >= 1.5e+20 "},
        {0.1, 200000, 20240115,
         "WHERE RF_OVEX_MASK.FREQ_MIN <= 0.2 AND RF_OVEX_MASK.FREQ_MAX >= 0 "},
        // A whole number below a million is its digits; a million is past six digits.
        {1000000, 2000000, 20240115,
         "WHERE RF_OVEX_MASK.FREQ_MIN <= 1000001 AND RF_OVEX_MASK.FREQ_MAX >= 999999 "},
        {1000000, 0, 20240115,
         "WHERE RF_OVEX_MASK.FREQ_MIN <= 1e+06 AND RF_OVEX_MASK.FREQ_MAX >= 1e+06 "},
    };
    // The locale takes ownership of the facet and deletes it, so the new needs no matching delete.
    // The object has to stand before the extractions, since the texts are built during them.
    const GlobalLocale commaDecimal(std::locale(std::locale::classic(), new CommaDecimal));
    // The number of logged statements already dealt with, and so the index of the next mask query:
    // each extraction logs that query first, and step queries may follow.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        const std::vector<std::string> texts = Extract("BSS", c.frequency, c.bandwidth, c.date);
        ASSERT_GT(texts.size(), seen);
        const std::string& sql = texts[seen];
        seen = texts.size();
        EXPECT_NE(sql.find(kMaskSelect + c.where), std::string::npos)
            << c.frequency << " " << c.bandwidth << ": " << sql;
    }
    // The first case uses 20241231: a day of 31 cannot pass for a month, so swapped fields would
    // show.
    const std::string first = log_.Texts()[0];
    EXPECT_NE(first.find("(RF_OVEX_MASK.VALID_FROM <= #12/31/2024#      OR"), std::string::npos);
    EXPECT_NE(first.find("(RF_OVEX_MASK.VALID_TO >= #12/31/2024# OR"), std::string::npos);
}

// Examinations 2 and 3 ask for argument 6 and examination 1 for any other. The selection value
// adds a pair of identifiers: 1800 gives 150 and 152 in examination 2, and 3000 gives 155 and 157
// in examination 3. The value -99999 adds no such condition, and examination 1 ignores the 1800 it
// is given.
TEST_F(SqlTextTest, ExaminationConditions) {
    struct Case {
        stOvexExamCode exam;
        double selection;
        const char* middle;
    } const cases[] = {
        {OVEX_EXAM_2, 1800,
         "AND RF_OVEX_MASK.RR_SERVICE = 'FSS' AND RF_OVEX_MASK.MASK_ARGMT = 6 AND "
         "(RF_OVEX_MASK.MASK_ID = 150 OR RF_OVEX_MASK.MASK_ID = 152) AND "
         "RF_OVEX_MASK.LINK_DIRECTION = 'down' "},
        {OVEX_EXAM_3, 3000,
         "AND RF_OVEX_MASK.RR_SERVICE = 'FSS' AND RF_OVEX_MASK.MASK_ARGMT = 6 AND "
         "(RF_OVEX_MASK.MASK_ID = 155 OR RF_OVEX_MASK.MASK_ID = 157) AND "
         "RF_OVEX_MASK.LINK_DIRECTION = 'down' "},
        {OVEX_EXAM_2, -99999.0,
         "AND RF_OVEX_MASK.RR_SERVICE = 'FSS' AND RF_OVEX_MASK.MASK_ARGMT = 6 AND "
         "RF_OVEX_MASK.LINK_DIRECTION = 'down' "},
        {OVEX_EXAM_1, 1800,
         "AND RF_OVEX_MASK.RR_SERVICE = 'FSS' AND RF_OVEX_MASK.MASK_ARGMT <> 6 AND "
         "RF_OVEX_MASK.LINK_DIRECTION = 'down' "},
    };
    for (const Case& c : cases) {
        ExtractionResult result;
        // Marks where this request's statements begin in the log, which is shared by all the
        // cases.
        const std::size_t before = log_.Texts().size();
        result.status = engine_.Extract_Limits_By_Examination(
            c.exam, OVEX_LINK_DOWN, Service("FSS"), 10950, 36000000, c.selection, 20240115,
            &result.exams, &result.count);
        ASSERT_GT(log_.Texts().size(), before);
        const std::string& sql = log_.Texts()[before];
        // Joining the pieces on both sides checks the place of the conditions too: right after the
        // frequency bounds and right before the dates.
        EXPECT_NE(sql.find(std::string("RF_OVEX_MASK.FREQ_MAX >= 10932 ") + c.middle +
                           "AND (RF_OVEX_MASK.VALID_FROM <= #01/15/2024#      OR"),
                  std::string::npos)
            << c.exam << " " << c.selection << ": " << sql;
        EXPECT_EQ(sql.compare(0, kMaskSelect.size(), kMaskSelect), 0);
        EXPECT_EQ(sql.substr(sql.size() - kMaskOrder.size()), kMaskOrder);
    }
}

// From 0 upwards a band excludes its lower edge and includes its upper one; below 0 this is
// mirrored. Latitude 50 thus falls in a band 40 to 50 and not in 50 to 60, and -50 falls in -50 to
// -40. Negative zero is not less than 0, so it takes the first form although it is written as -0.
// Digits are kept until the value reads back unchanged, hence 0.30000000000000004.
TEST_F(SqlTextTest, LatitudeQuery) {
    struct Case {
        double latitude;
        const char* band;
    } const cases[] = {
        {45.5, "AND ES_LAT_MIN < 45.5 AND ES_LAT_MAX >= 45.5 "},
        {0, "AND ES_LAT_MIN < 0 AND ES_LAT_MAX >= 0 "},
        {-0.0, "AND ES_LAT_MIN < -0 AND ES_LAT_MAX >= -0 "},
        {12.3456789, "AND ES_LAT_MIN < 12.3456789 AND ES_LAT_MAX >= 12.3456789 "},
        {0.1 + 0.2, "AND ES_LAT_MIN < 0.30000000000000004 AND ES_LAT_MAX >= 0.30000000000000004 "},
        {0.00001, "AND ES_LAT_MIN < 1e-05 AND ES_LAT_MAX >= 1e-05 "},
        {-45.5, "AND ES_LAT_MIN <= -45.5 AND ES_LAT_MAX > -45.5 "},
        {-90, "AND ES_LAT_MIN <= -90 AND ES_LAT_MAX > -90 "},
    };
    for (const Case& c : cases) {
        const std::size_t before = log_.Texts().size();
        double limit = 0;
        // The fixture adds no special cases, so the lookup finds no row and still succeeds.
        EXPECT_EQ(engine_.CalulationOvexLimitByLatitude(c.latitude, limit), OVEX_OK);
        // The lookup runs exactly one statement, whatever the latitude.
        ASSERT_EQ(log_.Texts().size(), before + 1) << c.latitude;
        EXPECT_EQ(log_.Texts()[before],
                  std::string("SELECT OVEX_SPECIAL_CASES.OVEX, OVEX_SPECIAL_CASES.ADJUST_FACT "
                              "FROM OVEX_SPECIAL_CASES WHERE  MASK_ID = 75 ") +
                      c.band)
            << c.latitude;
    }
}

// The class is cut at its first NUL, turned to upper case and quoted, with an inner quote doubled:
// a' becomes 'A'''. A record filled with three characters has no NUL, so reading must stop at its
// end.
TEST_F(SqlTextTest, ServiceClassQuery) {
    struct Case {
        stOvexStnCls stationClass;
        // Includes the space that separates the literal from the next OR, and so also ends the
        // statement with a space.
        const char* literal;
    } const cases[] = {
        {{'F', 'X', '\0'}, "'FX' "},   {{'f', 'x', '\0'}, "'FX' "}, {{'e', '\0', '\0'}, "'E' "},
        {{'a', '\'', '\0'}, "'A''' "}, {{'A', 'B', 'C'}, "'ABC' "},  // no NUL inside the record:
                                                                     // all three characters
    };
    for (const Case& c : cases) {
        const std::size_t before = log_.Texts().size();
        stOvexServCode code = Service("KEEP");
        // No service class is in the tables, so this also shows that finding no row is not an
        // error.
        EXPECT_EQ(engine_.GetServiceCodeFromClassOfStation(c.stationClass, code), OVEX_OK);
        ASSERT_EQ(log_.Texts().size(), before + 1) << c.literal;
        const std::string l = c.literal;
        EXPECT_EQ(log_.Texts()[before],
                  "SELECT GENERIC_SERVICE FROM RF_SERVICE_CLASS WHERE  "
                  "RF_SERVICE_CLASS.SPACE_STATION_CLASS = " +
                      l + "OR RF_SERVICE_CLASS.BASE_TRANSMIT_CLASS = " + l +
                      "OR RF_SERVICE_CLASS.ROAMING_RECEIVE_CLASS = " + l);
    }
}

}  // namespace
