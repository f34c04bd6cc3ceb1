// The limits engine object and its two single-value lookups: the limit by
// latitude and the service code of a class of station.
#include "ovex_limitsaccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "limits_test_database.h"

namespace {

using limitstest::LimitsDatabase;
using limitstest::Service;
using limitstest::StatementLog;

// The limit handed back when no usable band is found, and also when the query fails.
constexpr double kMissing = -99999.0;

// Numbers are passed as SQL text so that a test can give NULL for any of them. The mask id is a
// parameter because the lookup heeds only the bands of mask 75.
std::string LatitudeBand(int maskId, const std::string& latMin, const std::string& latMax,
                         const std::string& ovex, const std::string& adjustFact) {
    return "INSERT INTO OVEX_SPECIAL_CASES (MASK_ID, MASK_STEP, ES_LAT_MIN, ES_LAT_MAX, OVEX, "
           "ADJUST_FACT) VALUES (" +
           std::to_string(maskId) + ", 1, " + latMin + ", " + latMax + ", " + ovex + ", " +
           adjustFact + ");";
}

class LatitudeLimit : public ::testing::Test {
  protected:
    // Each pair of neighbouring bands shares an edge but has a different base value, so the result
    // at the edge tells which band was used. The bands from 20 to 30 and from -30 to -20 each lack
    // one of the two numbers the limit is computed from.
    LatitudeLimit()
        : database_(limitstest::AllTables() + LatitudeBand(75, "40", "50", "-150", "0.2") +
                    LatitudeBand(75, "30", "40", "-160", "0.1") +
                    LatitudeBand(75, "-50", "-40", "-150", "0.2") +
                    LatitudeBand(75, "-40", "-30", "-160", "0.1") +
                    LatitudeBand(75, "-10", "0", "-170", "0.5") +
                    LatitudeBand(75, "0", "10", "-180", "0.5") +
                    LatitudeBand(75, "80", "90", "-100", "1") +
                    LatitudeBand(75, "-90", "-80", "-100", "1") +
                    LatitudeBand(75, "20", "30", "NULL", "0.1") +
                    LatitudeBand(75, "-30", "-20", "-150", "NULL") +
                    LatitudeBand(76, "50", "70", "-120", "0")),
          connection_(database_.Open()),
          engine_(*connection_) {}

    // The order of these members matters: the connection is opened from the database and the
    // engine is built on the connection, and they are destroyed in reverse.
    LimitsDatabase database_;
    std::unique_ptr<S_DatabaseConnection> connection_;
    Ovex_LimitsAccess engine_;
};

// The limit is the band's base value plus its factor times the latitude without its sign: at 45
// and at -45 it is -150 + 0.2 * 45 = -141. At 40 two bands meet, and the one from 30 to 40 gives
// -160 + 0.1 * 40 = -156. At 0 the factor drops out, so -170 shows that the southern band was
// taken, not the northern one with -180.
TEST_F(LatitudeLimit, BandsNorthSouthAndAtTheEquator) {
    struct Case {
        double latitude;
        double expected;
    } const cases[] = {
        {45, -141},      {50, -140},  {40, -156},  // an edge belongs to the band nearer the equator
        {-45, -141},     {-50, -140}, {-40, -156},    {0, -170},
        {90, -10},       {-90, -10},  {60, kMissing},  // only another mask covers it
        {25, kMissing},                                // the band has no base value
        {-25, kMissing},                               // the band has no factor
    };
    for (const Case& c : cases) {
        double limit = 0;
        EXPECT_EQ(engine_.CalulationOvexLimitByLatitude(c.latitude, limit), OVEX_OK) << c.latitude;
        // Factors such as 0.2 have no exact binary form, hence the tolerance.
        EXPECT_NEAR(limit, c.expected, 1e-9) << c.latitude;
    }
}

// A latitude off the globe is answered with the missing value and OVEX_OK, not with an error. NaN
// needs its own case because every ordering comparison with it is false, so a check for values
// beyond either bound would let it through.
TEST_F(LatitudeLimit, OutsideTheGlobeRunsNoQuery) {
    const StatementLog log(*connection_);
    for (double latitude :
         {90.000001, -90.000001, std::nan(""), std::numeric_limits<double>::infinity()}) {
        double limit = 0;
        EXPECT_EQ(engine_.CalulationOvexLimitByLatitude(latitude, limit), OVEX_OK) << latitude;
        EXPECT_EQ(limit, kMissing) << latitude;
    }
    EXPECT_TRUE(log.Texts().empty());
}

// The first schema has no OVEX_SPECIAL_CASES at all, the second has it without ADJUST_FACT. The
// limit starts at 0, so the missing value shows that the output is written even though the call
// fails.
TEST(LatitudeLimitFailure, QueryFailureGivesError) {
    const char* const schemas[] = {
        limitstest::MaskTable(),
        "CREATE TABLE OVEX_SPECIAL_CASES (MASK_ID INTEGER, ES_LAT_MIN REAL, ES_LAT_MAX REAL, "
        "OVEX REAL);",
    };
    for (const char* schema : schemas) {
        const LimitsDatabase database(schema);
        const auto connection = database.Open();
        Ovex_LimitsAccess engine(*connection);
        double limit = 0;
        EXPECT_EQ(engine.CalulationOvexLimitByLatitude(45.0, limit), OVEX_ERROR) << schema;
        EXPECT_EQ(limit, kMissing) << schema;
    }
}

class ServiceCode : public ::testing::Test {
  protected:
    // A class may stand in any of the three columns after the service. The row 'A''' holds an A
    // and a quote, and AMSS holds the bare A, so a lookup that lost the quote would find the wrong
    // service.
    ServiceCode()
        : database_(std::string(limitstest::ServiceClassTable()) +
                    "INSERT INTO RF_SERVICE_CLASS VALUES ('FSS  ', 'FX', NULL, NULL),"
                    " ('BSS', NULL, 'E', NULL), ('MSS', NULL, NULL, 'A'''),"
                    " ('AMSS', 'A', 'A', 'A'), (NULL, 'NL', NULL, NULL),"
                    " ('LONGSERVICE', NULL, 'LG', NULL), ('FSS', 'XX', NULL, NULL),"
                    " ('FSS', NULL, NULL, 'XX');"),
          connection_(database_.Open()),
          engine_(*connection_) {}

    // Declared in the order they depend on each other, as in the latitude fixture.
    LimitsDatabase database_;
    std::unique_ptr<S_DatabaseConnection> connection_;
    Ovex_LimitsAccess engine_;
};

TEST_F(ServiceCode, LooksUpTheClass) {
    struct Case {
        stOvexStnCls stationClass;
        const char* expected;
    } const cases[] = {
        {{'F', 'X', '\0'}, "FSS"},  // trailing blanks of the column removed
        {{'f', 'x', '\0'}, "FSS"},
        {{'e', '\0', '\0'}, "BSS"},  // one character
        {{'a', '\'', '\0'}, "MSS"},  // a quote is part of the class, not the end of the text
        {{'N', 'L', '\0'}, ""},      // NULL service
        {{'L', 'G', '\0'}, "LONGS"},
        {{'X', 'X', '\0'}, "FSS"},   // two rows match, both in different columns
        {{'Z', 'Z', '\0'}, "KEEP"},  // no row: the caller's code stays
    };
    // Starting from KEEP separates two outcomes that both return OVEX_OK: a row with a NULL
    // service empties the code, while no row leaves it alone. LONGSERVICE is cut to five
    // characters.
    for (const Case& c : cases) {
        const stOvexStnCls asPassed = c.stationClass;
        stOvexServCode code = Service("KEEP");
        EXPECT_EQ(engine_.GetServiceCodeFromClassOfStation(c.stationClass, code), OVEX_OK)
            << c.stationClass.stnCls;
        EXPECT_STREQ(code.servCode, c.expected) << c.stationClass.stnCls;
        // Matching ignores case, but the caller's class must not be converted in place. The
        // explicit length compares all three bytes, including those after a terminator.
        EXPECT_EQ(std::string(asPassed.stnCls, 3), std::string(c.stationClass.stnCls, 3));
    }
}

// Unlike the latitude limit, the code is not reset when the query fails.
TEST(ServiceCodeFailure, MissingTableLeavesTheCode) {
    const LimitsDatabase database(limitstest::MaskTable());
    const auto connection = database.Open();
    Ovex_LimitsAccess engine(*connection);
    stOvexServCode code = Service("KEEP");
    EXPECT_EQ(engine.GetServiceCodeFromClassOfStation({{'F', 'X', '\0'}}, code), OVEX_ERROR);
    EXPECT_STREQ(code.servCode, "KEEP");
}

// Copies and assignments each hold a connection copy of their own: every one
// keeps working after the others are gone, and none is destroyed twice.
TEST(EngineCopies, EachKeepsItsOwnConnection) {
    const LimitsDatabase database(std::string(limitstest::ServiceClassTable()) +
                                  "INSERT INTO RF_SERVICE_CLASS VALUES ('FSS', 'FX', NULL, NULL);");
    const auto connection = database.Open();
    // Checks the code as well as the status, because a class without a row also ends in OVEX_OK.
    const auto lookUp = [](Ovex_LimitsAccess& engine) {
        stOvexServCode code = Service("");
        return engine.GetServiceCodeFromClassOfStation({{'F', 'X', '\0'}}, code) == OVEX_OK &&
               std::string(code.servCode) == "FSS";
    };

    // Held by pointer so that it can be destroyed while its copies live on.
    std::unique_ptr<Ovex_LimitsAccess> original(new Ovex_LimitsAccess(*connection));
    Ovex_LimitsAccess copy(*original);
    Ovex_LimitsAccess assigned(*connection);
    assigned = *original;
    // The reference keeps compilers from warning about a plain self-assignment. An assignment that
    // released its own connection before copying would break here.
    Ovex_LimitsAccess& alias = assigned;
    assigned = alias;  // self-assignment
    original.reset();
    EXPECT_TRUE(lookUp(copy));
    EXPECT_TRUE(lookUp(assigned));
    // Assigns to an engine that has already run a query on its own connection, which has to be
    // replaced by a copy of the other's.
    copy = assigned;
    EXPECT_TRUE(lookUp(copy));
}

}  // namespace
