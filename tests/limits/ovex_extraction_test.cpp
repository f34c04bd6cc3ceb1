// Extracting limit masks with their steps: which masks a request selects,
// what each record holds, and what is left behind when an extraction fails.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "limits_test_database.h"
#include "ovex_limitsaccess.h"

namespace {

using limitstest::ExtractionResult;
using limitstest::LimitsDatabase;
using limitstest::MaskRow;
using limitstest::Service;
using limitstest::StatementLog;

// Joins the ids in the order given, each followed by a blank, so {1, 3} becomes "1 3 " and an
// empty list becomes an empty text. Comparing two such texts therefore checks the order of the
// masks as well as which ones came back, and a mismatch prints both lists in readable form. A
// literal to compare with needs the trailing blank too.
std::string Ids(const std::vector<int>& ids) {
    std::string text;
    for (int id : ids) text += std::to_string(id) + " ";
    return text;
}

// Outputs as a caller sets them before the call, to see whether they are written.
stOvexExams* const kUntouchedExams = reinterpret_cast<stOvexExams*>(0x1);
// A negative number can be neither a reset count nor a real one, so finding -7 afterwards means
// the call did not write. The pointer beside it is no valid address either: it may be compared,
// but must not be read through or released.
constexpr int kUntouchedCount = -7;

// Each mask differs from a selectable one in a single respect. Masks 1 and 3 share just one edge
// with the requested band and are still selected, while 2 and 4 miss it by 0.5 MHz. Masks 5, 6 and
// 7 vary the validity: until 15 January, from 16 January, and on 15 January alone, with both end
// days included and NULL leaving that side open. Masks 8, 9 and 12 differ in service or direction.
TEST(MaskSelection, FrequencyServiceDirectionAndValidity) {
    // The request 10950 MHz with 36 MHz width covers 10932 to 10968.
    const LimitsDatabase database(
        limitstest::AllTables() + MaskRow{"1", "0", 10968, 11200}.Insert() +  // touches above
        MaskRow{"2", "0", 10968.5, 11200}.Insert() + MaskRow{"3", "0", 10700, 10932}.Insert() +
        MaskRow{"4", "0", 10700, 10931.5}.Insert() +
        MaskRow{"5", "0", 10900, 11000, "'FSS'", "'down'", "NULL", "'2024-01-15'"}.Insert() +
        MaskRow{"6", "0", 10900, 11000, "'FSS'", "'down'", "'2024-01-16'", "NULL"}.Insert() +
        MaskRow{"7", "0", 10900, 11000, "'FSS'", "'down'", "'2024-01-15'", "'2024-01-15'"}
            .Insert() +
        MaskRow{"8", "0", 10900, 11000, "'BSS'"}.Insert() +
        MaskRow{"9", "0", 10900, 11000, "'FSS'", "'up'"}.Insert() +
        MaskRow{"10", "0", 11450.11, 11460}.Insert() + MaskRow{"11", "0", 11440, 11450.1}.Insert() +
        MaskRow{"12", "0", 10900, 11000, "'FSS'", "'is'"}.Insert());
    const auto connection = database.Open();
    Ovex_LimitsAccess engine(*connection);

    // Frequencies are in MHz but bandwidths in Hz: 36000000 is 36 MHz, half of it on either side
    // of the centre. The last case has no width and falls between two masks: 11 ends at 11450.1
    // and 10 begins at 11450.11, so a frequency of 11450.123 selects 10, whereas one rounded to a
    // single decimal would select 11 instead.
    struct Case {
        stOvexLinkDirectType direction;
        const char* service;
        double frequency;
        double bandwidth;
        std::uint32_t date;
        std::vector<int> expected;
    } const cases[] = {
        {OVEX_LINK_DOWN, "FSS", 10950, 36000000, 20240115, {1, 3, 5, 7}},
        {OVEX_LINK_DOWN, "FSS", 10950, 36000000, 20240116, {1, 3, 6}},
        {OVEX_LINK_DOWN, "FSS", 10950, 36000000, 20240114, {1, 3, 5}},
        {OVEX_LINK_DOWN, "BSS", 10950, 36000000, 20240115, {8}},
        {OVEX_LINK_UP, "FSS", 10950, 36000000, 20240115, {9}},
        {OVEX_LINK_IS, "FSS", 10950, 36000000, 20240115, {12}},
        // 11450.123 is compared as given, not rounded to 11450.1.
        {OVEX_LINK_DOWN, "FSS", 11450.123, 0, 20240115, {10}},
    };
    for (const Case& c : cases) {
        ExtractionResult result;
        result.status = engine.Extract_Limits(c.direction, Service(c.service), c.frequency,
                                              c.bandwidth, c.date, &result.exams, &result.count);
        // The cases share the same expectations, so the request is spelled out to tell which of
        // them failed.
        const std::string request = std::string(c.service) + " " + std::to_string(c.direction) +
                                    " " + std::to_string(c.frequency) + " " +
                                    std::to_string(c.date);
        EXPECT_EQ(result.status, OVEX_OK) << request;
        EXPECT_EQ(Ids(result.MaskIds()), Ids(c.expected)) << request;
    }
}

// Bounds a hundredth or a thousandth of a MHz beside a mask's edge, which six
// significant digits would round onto it.
TEST(MaskSelection, BoundsKeepEveryDigit) {
    // Rounded to six digits, 10699.999 would become 10700 and wrongly select mask 1, 12750.04
    // would become 12750 and select mask 3, and 12345.67 would become 12345.7 and select mask 4,
    // which begins at 12345.68. 11699.96 would become 11700 and pick up mask 2 besides mask 1.
    const LimitsDatabase database(
        limitstest::AllTables() + MaskRow{"1", "0", 10700, 11700}.Insert() +
        MaskRow{"2", "0", 11700, 12200}.Insert() + MaskRow{"3", "0", 12500, 12750}.Insert() +
        MaskRow{"4", "0", 12345.68, 12400}.Insert());
    const auto connection = database.Open();
    Ovex_LimitsAccess engine(*connection);
    struct Case {
        double frequency;
        double bandwidth;
        std::vector<int> expected;
    } const cases[] = {
        {10699.999, 0, {}}, {11699.96, 0, {1}},     {12750.04, 0, {}},      {12345.67, 0, {}},
        {12345.68, 0, {4}}, {12749.999999, 0, {3}}, {11700, 80000, {1, 2}},  // 11699.98 to 11700.02
    };
    for (const Case& c : cases) {
        ExtractionResult result;
        result.status = engine.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), c.frequency,
                                              c.bandwidth, 20240115, &result.exams, &result.count);
        // An extraction without masks is a warning, not a success, so the expected status follows
        // from whether the case lists any ids.
        EXPECT_EQ(result.status, c.expected.empty() ? OVEX_WARNING : OVEX_OK) << c.frequency;
        EXPECT_EQ(Ids(result.MaskIds()), Ids(c.expected)) << c.frequency;
    }
}

// The mask begins at 12000 MHz, far above the requested 10932 to 10968. Finding nothing still
// counts as a completed extraction: both outputs are overwritten, with null and 0, unlike a
// request refused for its arguments, which leaves them as they were.
TEST(MaskSelection, NothingMatches) {
    const LimitsDatabase database(limitstest::AllTables() +
                                  MaskRow{"1", "0", 12000, 12500}.Insert());
    const auto connection = database.Open();
    Ovex_LimitsAccess engine(*connection);
    stOvexExams* exams = kUntouchedExams;
    int count = kUntouchedCount;
    EXPECT_EQ(engine.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), 10950, 36000000, 20240115,
                                    &exams, &count),
              OVEX_WARNING);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(exams, nullptr);
}

// Arguments are checked before anything is written or asked, so a refusal shows in three ways:
// OVEX_ERROR, both outputs still as the caller set them, and no statement in the log. The log is
// read once after all the refusals, so a query sent by any of them would show up there.
TEST(MaskSelection, RefusedArgumentsRunNoQuery) {
    const LimitsDatabase database(limitstest::AllTables() + MaskRow{}.Insert());
    const auto connection = database.Open();
    const StatementLog log(*connection);
    Ovex_LimitsAccess engine(*connection);
    // Directions 0 and 4 lie just outside the accepted values. Services must match exactly: a
    // lower-case name, an unknown one and one with a trailing blank are refused alike. Among the
    // dates, 120240215 is year 12024, yet its last eight digits read as the ordinary day 20240215.
    struct Case {
        int direction;
        const char* service;
        std::uint32_t date;
    } const cases[] = {
        {0, "FSS", 20240115},
        {4, "FSS", 20240115},
        {1, "fss", 20240115},
        {1, "MSS", 20240115},
        {1, "", 20240115},
        {2, "FSS ", 20240115},
        // A year of five digits or more would alias another day in the literal.
        {1, "FSS", 100000101},
        {1, "FSS", 120240215},
        {1, "FSS", 4294967295u},
    };
    for (const Case& c : cases) {
        stOvexExams* exams = kUntouchedExams;
        int count = kUntouchedCount;
        EXPECT_EQ(
            engine.Extract_Limits(static_cast<stOvexLinkDirectType>(c.direction),
                                  Service(c.service), 10950, 36000000, c.date, &exams, &count),
            OVEX_ERROR)
            << c.direction << " '" << c.service << "' " << c.date;
        EXPECT_EQ(exams, kUntouchedExams);
        EXPECT_EQ(count, kUntouchedCount);
    }
    // With no place to put the array the request is refused like the others, and the count, though
    // its pointer is valid, is not touched.
    int count = kUntouchedCount;
    EXPECT_EQ(engine.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), 10950, 36000000, 20240115,
                                    nullptr, &count),
              OVEX_ERROR);
    EXPECT_EQ(count, kUntouchedCount);
    EXPECT_TRUE(log.Texts().empty());

    // The last day with a four-digit year is still asked for.
    stOvexExams* exams = kUntouchedExams;
    // The warning shows that this request got past the checks and merely found no BSS mask. The
    // log must then hold exactly this one statement, which also proves that it records the
    // engine's queries and was not empty for lack of recording.
    EXPECT_EQ(engine.Extract_Limits(OVEX_LINK_DOWN, Service("BSS"), 10950, 36000000, 99991231,
                                    &exams, &count),
              OVEX_WARNING);
    EXPECT_EQ(log.Texts().size(), 1u);
}

// The first row fills every column with a value of its own, so that a column read into the wrong
// field is noticed; its leading 1 differs from MASK_ID 17 for the same reason. The second row has
// NULLs and texts longer than their fields.
TEST(MaskRecord, EveryColumnInItsField) {
    const std::string longText(60, 'r');
    const LimitsDatabase database(
        limitstest::AllTables() +
        "INSERT INTO RF_OVEX_MASK VALUES (1, 'RR 22.5C', 'EPFD', '2020-03-01', '2025-12-31', 17, "
        "0, 10700, 11700, '1', 'FSS', 'down', 120, 40, 'AP8', 'Appendix 8');"
        "INSERT INTO RF_OVEX_MASK VALUES (2, '" +
        longText + "', '" + longText +
        "', NULL, NULL, 18, 0, 10700, 11700, 'ABCD', 'FSS', 'down', NULL, NULL, "
        "'PATTERN-TOO-LONG', '" +
        longText + "');");
    const auto connection = database.Open();
    Ovex_LimitsAccess engine(*connection);
    ExtractionResult result;
    ASSERT_EQ(engine.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), 11000, 0, 20240115,
                                    &result.exams, &result.count),
              OVEX_OK);
    // Stops here on a wrong count, since the lines below index both records.
    ASSERT_EQ(result.count, 2);

    const stOvexExams& full = result.exams[0];
    EXPECT_STREQ(full.rrReference, "RR 22.5C");
    EXPECT_STREQ(full.ruleType, "EPFD");
    EXPECT_EQ(full.validFrom, 20200301);
    EXPECT_EQ(full.validTo, 20251231);
    EXPECT_EQ(full.maskId, 17);
    EXPECT_EQ(full.maskArgmt, 0);
    EXPECT_EQ(full.freqMin, 10700);
    EXPECT_EQ(full.freqMax, 11700);
    EXPECT_STREQ(full.rrRegion, "1");
    EXPECT_STREQ(full.rrService, "FSS");
    EXPECT_STREQ(full.linkDirection, "down");
    // The mask's antenna diameter is scaled by a hundredth on the way in: 120 in the column
    // becomes 1.2 in the record. The diameter of a step, by contrast, is handed over unscaled.
    EXPECT_DOUBLE_EQ(full.rfDiam, 120 * 0.01);
    EXPECT_EQ(full.rfBandWdth, 40);
    EXPECT_STREQ(full.rfPattern, "AP8");
    EXPECT_STREQ(full.rfPatternRr, "Appendix 8");

    // Open validity bounds, missing numbers, texts cut at their field's width.
    const stOvexExams& sparse = result.exams[1];
    // A missing start becomes 0 and a missing end 99999999, so the open bounds still compare
    // correctly with dates written as yyyymmdd. Missing numbers become -99999. Texts keep their
    // first 50, 3 or 12 characters, depending on the field: "ABCD" is left as "ABC".
    EXPECT_EQ(sparse.validFrom, 0);
    EXPECT_EQ(sparse.validTo, 99999999);
    EXPECT_EQ(sparse.rfDiam, -99999.0);
    EXPECT_EQ(sparse.rfBandWdth, -99999.0);
    EXPECT_EQ(std::string(sparse.rrReference), longText.substr(0, 50));
    EXPECT_EQ(std::string(sparse.ruleType), longText.substr(0, 50));
    EXPECT_EQ(std::string(sparse.rfPatternRr), longText.substr(0, 50));
    EXPECT_STREQ(sparse.rrRegion, "ABC");
    EXPECT_STREQ(sparse.rfPattern, "PATTERN-TOO-");
}

// MASK_ARGMT decides where a mask's steps are read: 0 means OVEX_TIME, while the 6 and the NULL
// used here mean OVEX_SPECIAL_CASES. Masks 21 and 23 also have a row of -1 values in OVEX_TIME,
// which would surface if the wrong table were read. Mask 22 has no step in either table.
TEST(MaskSteps, FromTheTableTheArrangementNames) {
    const LimitsDatabase database(
        limitstest::AllTables() + MaskRow{"20", "0"}.Insert() + MaskRow{"21", "6"}.Insert() +
        MaskRow{"22", "0"}.Insert() + MaskRow{"23", "NULL"}.Insert() +
        // Time steps out of order; a special case with each column its own value.
        "INSERT INTO OVEX_TIME VALUES (20, 3, -130, 0.3), (20, 1, -150, 0.1), (20, 2, -140, 0.2);"
        "INSERT INTO OVEX_TIME VALUES (21, 1, -1, -1), (23, 1, -1, -1);"
        "INSERT INTO OVEX_SPECIAL_CASES VALUES (21, 1, 1, 2, 3, 4, 120, 6, 7, 8, 9, 10, 11, 12, "
        "13, 14, 15, 16, 17);"
        "INSERT INTO OVEX_SPECIAL_CASES (MASK_ID, MASK_STEP, OVEX) VALUES (23, 1, -160);");
    const auto connection = database.Open();
    Ovex_LimitsAccess engine(*connection);
    ExtractionResult result;
    ASSERT_EQ(engine.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), 11000, 0, 20240115,
                                    &result.exams, &result.count),
              OVEX_OK);
    ASSERT_EQ(Ids(result.MaskIds()), "20 21 22 23 ");

    // The rows were inserted as steps 3, 1, 2 and must come back as 1, 2, 3, so the order comes
    // from MASK_STEP and not from the insertion. Fields that OVEX_TIME has no column for are 0,
    // not the -99999 that stands for a NULL.
    const stOvexExams& timed = result.exams[0];
    ASSERT_EQ(timed.nbSteps, 3);
    const double expectedOvex[] = {-150, -140, -130};
    const double expectedPercent[] = {0.1, 0.2, 0.3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(timed.steps[i].ovexValue, expectedOvex[i]) << i;
        EXPECT_EQ(timed.steps[i].timePercent, expectedPercent[i]) << i;
        EXPECT_EQ(timed.steps[i].adjustFact, 0) << i;
        EXPECT_EQ(timed.steps[i].esEmiBdwidthMin, 0) << i;
    }

    const stOvexExams& special = result.exams[1];
    ASSERT_EQ(special.nbSteps, 1);
    const stOvexMaskStep& s = special.steps[0];
    // Both lists follow the column order of the table after MASK_ID and MASK_STEP. As all 17
    // values differ, two swapped columns fail at their index. The fifth, the step's antenna
    // diameter, stays 120.
    const double fields[] = {
        s.ovexValue,    s.timePercent, s.adjustFact, s.rfBeamWdth, s.rfDiam,         s.esLongMin,
        s.esLongMax,    s.esLatMin,    s.esLatMax,   s.esMinGain,  s.esMinElev,      s.gsoBssLong,
        s.gsoMaxInclin, s.ngsoMinAlt,  s.ngsoMaxAlt, s.esG2tMin,   s.esEmiBdwidthMin};
    const double columns[] = {1, 2, 3, 4, 120, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(fields[i], columns[i]) << "field " << i;

    // A mask without steps is still extracted; it has a count of 0 and a null pointer instead of
    // an empty array.
    EXPECT_EQ(result.exams[2].nbSteps, 0);
    EXPECT_EQ(result.exams[2].steps, nullptr);

    // A NULL arrangement is not 0: the steps come from the special cases.
    const stOvexExams& unarranged = result.exams[3];
    // The missing MASK_ARGMT is reported as -1, a value the column itself may not hold, as
    // negative ones are refused as a failure. TIME_PERCENT was not given in the inserted row, so
    // it arrives as the missing number.
    EXPECT_EQ(unarranged.maskArgmt, -1);
    ASSERT_EQ(unarranged.nbSteps, 1);
    EXPECT_EQ(unarranged.steps[0].ovexValue, -160);
    EXPECT_EQ(unarranged.steps[0].timePercent, -99999.0);
}

TEST(Examination, CodesAndSelections) {
    std::string rows = limitstest::AllTables() + MaskRow{"1", "0"}.Insert() +
                       MaskRow{"75", "5"}.Insert() + MaskRow{"99", "NULL"}.Insert();
    // These eight masks differ only in their id, so the id alone can decide which of them a
    // selection picks.
    for (int id = 150; id <= 157; ++id) rows += MaskRow{std::to_string(id), "6"}.Insert();
    const LimitsDatabase database(rows);
    const auto connection = database.Open();
    Ovex_LimitsAccess engine(*connection);

    // For examination 1 the selection makes no difference. For examination 2 it splits the masks
    // at 2500: that value still gives 150 and 152, 2500.5 gives 151 and 153, and -99999, the
    // missing number, lifts the restriction and returns all eight. Examination 3 draws on 154 to
    // 157 and picks a different pair for 0 than for 3000.
    struct Case {
        int exam;
        double selection;
        std::vector<int> expected;
    } const cases[] = {
        {1, 1800, {1, 75}},  // a NULL MASK_ARGMT is selected by no code
        {1, -99999.0, {1, 75}},  {2, 2500, {150, 152}},
        {2, 2500.5, {151, 153}}, {2, -99999.0, {150, 151, 152, 153, 154, 155, 156, 157}},
        {3, 0, {154, 156}},      {3, 3000, {155, 157}},
    };
    for (const Case& c : cases) {
        ExtractionResult result;
        result.status = engine.Extract_Limits_By_Examination(
            static_cast<stOvexExamCode>(c.exam), OVEX_LINK_DOWN, Service("FSS"), 11000, 0,
            c.selection, 20240115, &result.exams, &result.count);
        EXPECT_EQ(result.status, OVEX_OK) << c.exam << " " << c.selection;
        EXPECT_EQ(Ids(result.MaskIds()), Ids(c.expected)) << c.exam << " " << c.selection;
    }
}

// The same promise as for a plain extraction, with the examination code checked as well. Mask 150
// would answer examination 2 with a selection of 2500, so the case that differs from that only by
// direction 5 is refused for its direction, not for want of data.
TEST(Examination, RefusedArgumentsRunNoQuery) {
    const LimitsDatabase database(limitstest::AllTables() + MaskRow{"150", "6"}.Insert());
    const auto connection = database.Open();
    const StatementLog log(*connection);
    Ovex_LimitsAccess engine(*connection);
    struct Case {
        int exam;
        int direction;
        const char* service;
    } const cases[] = {{0, 1, "FSS"}, {4, 1, "FSS"}, {-1, 1, "bad"}, {2, 5, "FSS"}, {3, 1, "fss"}};
    for (const Case& c : cases) {
        stOvexExams* exams = kUntouchedExams;
        int count = kUntouchedCount;
        EXPECT_EQ(
            engine.Extract_Limits_By_Examination(
                static_cast<stOvexExamCode>(c.exam), static_cast<stOvexLinkDirectType>(c.direction),
                Service(c.service), 11000, 0, 2500, 20240115, &exams, &count),
            OVEX_ERROR)
            << c.exam << " " << c.direction << " " << c.service;
        EXPECT_EQ(exams, kUntouchedExams);
        EXPECT_EQ(count, kUntouchedCount);
    }
    EXPECT_TRUE(log.Texts().empty());
}

// Failures past the argument checks leave nothing allocated and the outputs
// reset, whether they come back as a status or leave as a failure record, and
// whether the masks were counted or the mask query itself failed.
TEST(ExtractionFailure, OutputsResetOnEveryFailure) {
    // Mask 1 takes its steps from OVEX_TIME and mask 2 from OVEX_SPECIAL_CASES, so an extraction
    // needs both step tables and can fail at the second after the first has been read.
    const std::string masks = MaskRow{"1", "0"}.Insert() + MaskRow{"2", "6"}.Insert();
    const std::string steps =
        "INSERT INTO OVEX_TIME VALUES (1, 1, -150, 1);"
        "INSERT INTO OVEX_SPECIAL_CASES (MASK_ID, MASK_STEP, OVEX) VALUES (2, 1, -160);";
    // The first three cases fail on the contents or the columns of a row and leave as an
    // S_SpaceException. The others fail as whole queries and come back as OVEX_ERROR. In the
    // missing column case the table ends at RF_DIAM, so the failure names the next column,
    // ES_LONG_MIN.
    struct Case {
        const char* name;
        std::string sql;
        const char* failure;  // the failure record's text; null for a status of -1
        std::uint32_t date = 20240115;
    } const cases[] = {
        {"negative MASK_ARGMT",
         limitstest::AllTables() + MaskRow{"1", "0"}.Insert() + MaskRow{"2", "-3"}.Insert() + steps,
         "Error retrieving contents of field 'MASK_ARGMT' from the database"},
        {"negative MASK_ID",
         limitstest::AllTables() + MaskRow{"1", "0"}.Insert() + MaskRow{"-2", "0"}.Insert() + steps,
         "Error retrieving contents of field 'MASK_ID' from the database"},
        {"missing step column",
         std::string(limitstest::MaskTable()) + limitstest::TimeTable() +
             limitstest::SpecialCasesTable("OVEX REAL, TIME_PERCENT REAL, ADJUST_FACT REAL,"
                                           " RF_BEAM_WDTH REAL, RF_DIAM REAL") +
             masks + steps,
         "Error determining status of field 'ES_LONG_MIN' from the database"},
        {"missing step table",
         std::string(limitstest::MaskTable()) + limitstest::TimeTable() + masks +
             "INSERT INTO OVEX_TIME VALUES (1, 1, -150, 1);",
         nullptr, 20240115},
        {"missing mask table", limitstest::TimeTable(), nullptr, 20240115},
        // Year 50 is written #01/15/0050#, which the Jet dialect refuses.
        {"date before year 100", limitstest::AllTables() + masks, nullptr, 500115},
    };
    for (const Case& c : cases) {
        const LimitsDatabase database(c.sql);
        const auto connection = database.Open();
        Ovex_LimitsAccess engine(*connection);
        stOvexExams* exams = kUntouchedExams;
        int count = kUntouchedCount;
        if (c.failure != nullptr) {
            try {
                engine.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), 11000, 0, c.date, &exams,
                                      &count);
                // Reached only if the call returns; without it a case that no longer fails would
                // pass unnoticed.
                ADD_FAILURE() << c.name << ": no failure";
            } catch (const S_SpaceException& failure) {
                EXPECT_EQ(failure.GetMessageText(), c.failure) << c.name;
                EXPECT_FALSE(failure.IsWarning()) << c.name;
            }
        } else {
            EXPECT_EQ(engine.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), 11000, 0, c.date,
                                            &exams, &count),
                      OVEX_ERROR)
                << c.name;
        }
        // Checked on both paths: the outputs must be reset before the exception leaves the engine,
        // as the caller gets no status to go by and might otherwise release a stale pointer.
        EXPECT_EQ(count, 0) << c.name;
        EXPECT_EQ(exams, nullptr) << c.name;
    }
}

}  // namespace
