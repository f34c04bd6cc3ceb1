/*
 * Checks a position on earth that is held as signed whole arc-seconds, north and east positive.
 * Positions are set from decimal degrees, which are range checked and cut to whole seconds, or
 * from degree, minute and second parts with a hemisphere letter, which are not range checked. The
 * getters, comparisons, distances and the satellite visibility test all work from that stored
 * value, so the cutting affects each of them. A separate null state marks a position without
 * coordinates, and -99999 stands for a missing coordinate on the way in and out.
 */
#include "s_onepositiononearth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "s_spaceexception.h"

namespace {

// Takes latitude first, whereas the constructor and SetDecimalDegrees take longitude first.
// Swapping the pairs would often still compile and give a plausible position.
S_OnePositionOnEarth Dms(std::int32_t latD, char latH, std::int32_t latM, std::int32_t latS,
                         std::int32_t lonD, char lonH, std::int32_t lonM, std::int32_t lonS) {
    S_OnePositionOnEarth p;
    p.SetDms(latD, latH, latM, latS, lonD, lonH, lonM, lonS);
    return p;
}

// Stored arc-seconds, read back through the degree getter.
void ExpectSeconds(const S_OnePositionOnEarth& p, double latSeconds, double lonSeconds) {
    EXPECT_DOUBLE_EQ(p.GetLatitude(false), latSeconds / 3600.0);
    EXPECT_DOUBLE_EQ(p.GetLongitude(false), lonSeconds / 3600.0);
}

// Returns the text of the range failure and checks on the way that it is an error with a source
// location. If nothing is thrown, the placeholder text makes the caller's comparison fail with a
// readable difference.
std::string OutOfRangeMessage(double lon, double lat) {
    try {
        S_OnePositionOnEarth p(lon, lat);
    } catch (const S_SpaceException& e) {
        EXPECT_FALSE(e.IsWarning());
        EXPECT_NE(e.GetSourceFile(), "");
        EXPECT_GT(e.GetLine(), 0);
        return e.GetMessageText();
    }
    return "(no failure)";
}

}  // namespace

// The flag passed to a getter chooses what a null position reads as: true gives the marker -99999,
// also for radians, and false gives 0. A caller passing false cannot tell null from a real 0, 0
// without asking IsNull.
TEST(OnePositionOnEarth, NullPositionAndMissingMarker) {
    S_OnePositionOnEarth p;
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.GetLatitude(true), -99999.0);
    EXPECT_EQ(p.GetLongitude(true), -99999.0);
    EXPECT_EQ(p.GetLatitudeRadians(true), -99999.0);
    EXPECT_EQ(p.GetLongitudeRadians(true), -99999.0);
    EXPECT_EQ(p.GetLatitude(false), 0.0);
    EXPECT_EQ(p.GetLongitudeRadians(false), 0.0);

    // Both coordinates missing turns a set position back into null.
    p.SetDecimalDegrees(10.0, 20.0);
    EXPECT_FALSE(p.IsNull());
    p.SetDecimalDegrees(-99999.0, -99999.0);
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.GetLatitude(true), -99999.0);
    EXPECT_EQ(p.GetLatitude(false), 0.0);
    EXPECT_EQ(p.GetLongitude(false), 0.0);
}

// Degrees are multiplied by 3600 and cut toward zero: -74.006 gives -266421.6 and is stored as
// -266421. Longitude 180 and latitude 90 are accepted. A missing latitude beside a valid longitude
// is stored as -323999 seconds, just short of the south pole, and the position is not null.
TEST(OnePositionOnEarth, DecimalDegreesAccepted) {
    struct Case {
        double lon, lat;
        double lonSeconds, latSeconds;
    };
    static const Case cases[] = {
        {180.0, 90.0, 648000, 324000},
        {-179.9999, -89.9999, -647999, -323999},
        {0.5, 0.0, 1800, 0},
        {1.0 / 7200.0, 0.0, 0, 0},   // half a second east, cut toward zero
        {-1.0 / 7200.0, 0.0, 0, 0},  // half a second west, cut toward zero
        {10.5, -99999.0, 37800, -323999},
        {-74.006, 40.7128, -266421, 146566},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lon) + ", " + std::to_string(c.lat));
        const S_OnePositionOnEarth p(c.lon, c.lat);
        EXPECT_FALSE(p.IsNull());
        ExpectSeconds(p, c.latSeconds, c.lonSeconds);
    }
    // The half second west was cut to 0, and zero seconds count as east, so the sign of the input
    // is gone.
    EXPECT_EQ(S_OnePositionOnEarth(-1.0 / 7200.0, 0.0).GetLongitudeHemisphere(), 'E');
}

// The lower limits are exclusive, so -180 and -90 fail although 180 and 90 pass. A missing
// longitude fails when the latitude is present, and NaN fails too. The message prints the numbers
// in short form, which is why 180.0000001 is reported as 180.
TEST(OnePositionOnEarth, DecimalDegreesOutOfRangeFailsAndKeepsValue) {
    struct Case {
        double lon, lat;
        const char* message;
    };
    static const Case cases[] = {
        {200.0, 10.0, "Longitude and Latitude values out of range. Lon=200, Lat=10"},
        {-180.0, 0.0, "Longitude and Latitude values out of range. Lon=-180, Lat=0"},
        {0.0, -90.0, "Longitude and Latitude values out of range. Lon=0, Lat=-90"},
        {-99999.0, 10.0, "Longitude and Latitude values out of range. Lon=-99999, Lat=10"},
        {10.5, 95.25, "Longitude and Latitude values out of range. Lon=10.5, Lat=95.25"},
        {180.0000001, 0.0, "Longitude and Latitude values out of range. Lon=180, Lat=0"},
        {NAN, 0.0, "Longitude and Latitude values out of range. Lon=nan, Lat=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(OutOfRangeMessage(c.lon, c.lat), c.message);

        // The range test must come before either coordinate is stored, or the earlier 1 east, 2
        // north (3600 and 7200 seconds) would be lost.
        S_OnePositionOnEarth p(1.0, 2.0);
        EXPECT_THROW(p.SetDecimalDegrees(c.lon, c.lat), S_SpaceException);
        ExpectSeconds(p, 7200, 3600);
    }
}

// Each coordinate is degrees * 3600 + minutes * 60 + seconds, negated for S and W: 7 W 5 0 gives
// -(25200 + 300) = -25500. An unknown hemisphere letter gives 0 seconds for that coordinate, yet
// the position still counts as set.
TEST(OnePositionOnEarth, DmsSetterAndParts) {
    struct Case {
        std::int32_t latD;
        char latH;
        std::int32_t latM, latS, lonD;
        char lonH;
        std::int32_t lonM, lonS;
        double latSeconds, lonSeconds;
    };
    static const Case cases[] = {
        {45, 'N', 30, 15, 7, 'W', 5, 0, 163815, -25500},
        {45, 'n', 30, 15, 7, 'w', 5, 0, 0, 0},  // lower case is no hemisphere
        {33, 'S', 52, 8, 151, 'E', 12, 33, -121928, 544353},
        {100, 'N', 75, 0, 0, 'E', 0, 0, 364500, 0},  // no range test
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.latD) + c.latH + " " + std::to_string(c.lonD) + c.lonH);
        const S_OnePositionOnEarth p =
            Dms(c.latD, c.latH, c.latM, c.latS, c.lonD, c.lonH, c.lonM, c.lonS);
        EXPECT_FALSE(p.IsNull());
        ExpectSeconds(p, c.latSeconds, c.lonSeconds);
    }

    // In-range parts come back unchanged.
    const S_OnePositionOnEarth p = Dms(45, 'N', 30, 15, 7, 'W', 5, 0);
    EXPECT_EQ(p.GetLatitudeHemisphere(), 'N');
    EXPECT_EQ(p.GetLatitudeDegreesPart(), 45);
    EXPECT_EQ(p.GetLatitudeMinutesPart(), 30);
    EXPECT_EQ(p.GetLatitudeSecondsPart(), 15);
    EXPECT_EQ(p.GetLongitudeHemisphere(), 'W');
    EXPECT_EQ(p.GetLongitudeDegreesPart(), 7);
    EXPECT_EQ(p.GetLongitudeMinutesPart(), 5);
    EXPECT_EQ(p.GetLongitudeSecondsPart(), 0);

    // The western longitude has zero degrees and minutes, so the hemisphere can only come from the
    // sign of the total, -59 seconds. The parts themselves are read back without a sign.
    const S_OnePositionOnEarth south = Dms(33, 'S', 52, 8, 0, 'W', 0, 59);
    EXPECT_EQ(south.GetLatitudeHemisphere(), 'S');
    EXPECT_EQ(south.GetLatitudeDegreesPart(), 33);
    EXPECT_EQ(south.GetLatitudeMinutesPart(), 52);
    EXPECT_EQ(south.GetLatitudeSecondsPart(), 8);
    EXPECT_EQ(south.GetLongitudeHemisphere(), 'W');
    EXPECT_EQ(south.GetLongitudeSecondsPart(), 59);

    // Zero has no sign in whole seconds, so S and W at exactly 0 read back as N and E.
    const S_OnePositionOnEarth zero = Dms(0, 'S', 0, 0, 0, 'W', 0, 0);
    EXPECT_EQ(zero.GetLatitudeHemisphere(), 'N');
    EXPECT_EQ(zero.GetLongitudeHemisphere(), 'E');
}

// The expected values are pi / 4 and -pi / 2, with pi taken from acos(-1).
TEST(OnePositionOnEarth, RadiansFollowDegrees) {
    const S_OnePositionOnEarth p(-90.0, 45.0);
    EXPECT_DOUBLE_EQ(p.GetLatitudeRadians(true), std::acos(-1.0) / 4.0);
    EXPECT_DOUBLE_EQ(p.GetLongitudeRadians(false), -std::acos(-1.0) / 2.0);
}

// Set positions compare by stored seconds, latitude first and longitude only on a tie. How a
// position was set plays no part, so 10 degrees from either setter is equal.
TEST(OnePositionOnEarth, ComparisonOperators) {
    struct Case {
        S_OnePositionOnEarth a, b;
        bool eq, lt, gt;
        const char* what;
    };
    const S_OnePositionOnEarth null;
    const Case cases[] = {
        {null, null, false, true, false, "two null positions"},
        {Dms(10, 'N', 0, 0, 5, 'E', 0, 0), Dms(10, 'N', 0, 0, 5, 'E', 0, 0), true, false, false,
         "same seconds"},
        {S_OnePositionOnEarth(5.0, 10.0), Dms(10, 'N', 0, 0, 5, 'E', 0, 0), true, false, false,
         "same seconds, different setters"},
        {Dms(10, 'N', 0, 0, 5, 'E', 0, 0), Dms(20, 'N', 0, 0, 0, 'E', 0, 0), false, true, false,
         "latitude decides first"},
        {Dms(10, 'N', 0, 0, 5, 'E', 0, 0), Dms(10, 'N', 0, 0, 4, 'E', 0, 0), false, false, true,
         "then longitude"},
        {Dms(10, 'S', 0, 0, 5, 'E', 0, 0), Dms(10, 'N', 0, 0, 5, 'W', 0, 0), false, true, false,
         "signed comparison"},
        {null, Dms(0, 'N', 0, 0, 0, 'E', 0, 0), false, true, false, "null vs set at 0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a == c.b, c.eq);
        EXPECT_EQ(c.a != c.b, !c.eq);
        EXPECT_EQ(c.a < c.b, c.lt);
        EXPECT_EQ(c.a > c.b, c.gt);
    }
    // A null position equals nothing, itself included, and is less than itself.
    EXPECT_FALSE(null == null);
    EXPECT_TRUE(null < null);
    // Together with the last table row this shows that less-than holds both ways round between a
    // null position and one set at 0, 0.
    EXPECT_TRUE(Dms(0, 'N', 0, 0, 0, 'E', 0, 0) < null);
}

// The one-degree rows give 111.19 km, the arc of one degree on a sphere of about 6371 km radius.
// The date line row has longitudes 359 degrees apart and must still give the short way round. The
// pole row uses -89.9999 because latitude -90 is rejected.
TEST(OnePositionOnEarth, DistanceToKnownCityPairs) {
    struct Case {
        const char* what;
        double lon1, lat1, lon2, lat2;
        double km;  // published great-circle distance
    };
    static const Case cases[] = {
        {"London - Paris", -0.1278, 51.5074, 2.3522, 48.8566, 344.0},
        {"New York - Los Angeles", -74.0060, 40.7128, -118.2437, 34.0522, 3936.0},
        {"Tokyo - Sydney", 139.6503, 35.6762, 151.2093, -33.8688, 7823.0},
        {"Sydney - London", 151.2093, -33.8688, -0.1278, 51.5074, 16994.0},
        {"one degree on the equator", 0.0, 0.0, 1.0, 0.0, 111.19},
        {"across the date line", 179.5, 0.0, -179.5, 0.0, 111.19},
        {"pole to pole", 0.0, 90.0, 0.0, -89.9999, 20015.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const S_OnePositionOnEarth a(c.lon1, c.lat1);
        const S_OnePositionOnEarth b(c.lon2, c.lat2);
        // Half a percent leaves room for rounded city distances and for coordinates cut to whole
        // seconds; on the one-degree rows it is about 0.56 km.
        EXPECT_NEAR(a.DistanceTo(b), c.km, c.km * 0.005);
        EXPECT_FLOAT_EQ(a.DistanceTo(b), b.DistanceTo(a));
    }
    const S_OnePositionOnEarth here(12.0, 34.0);
    EXPECT_EQ(here.DistanceTo(here), 0.0f);
}

// At about 111.19 km a degree the limit is 81.3 * 1.1, or roughly 89.4 degrees of arc, so 89
// degrees away is still inside and 90 is beyond. Longitude differences wrap: a satellite at 170
// and a place at -170 are 20 degrees apart, not 340.
TEST(OnePositionOnEarth, GeostationaryVisibility) {
    // The limit is 1.1 times the surface distance to where the satellite sits
    // on the horizon (about 81.3 degrees of arc): roughly 9944 km.
    struct Case {
        double satelliteLon, lon, lat;
        bool beyond;
    };
    static const Case cases[] = {
        {0.0, 0.0, 0.0, false},    {0.0, 80.0, 0.0, false},  {0.0, 89.0, 0.0, false},
        {0.0, 90.0, 0.0, true},    {0.0, 0.0, 85.0, false},  {0.0, 0.0, 90.0, true},
        {-30.0, 50.0, 0.0, false}, {-30.0, 70.0, 0.0, true}, {170.0, -170.0, 60.0, false},
        {170.0, 0.0, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sat " + std::to_string(c.satelliteLon) + " at " + std::to_string(c.lon) +
                     ", " + std::to_string(c.lat));
        EXPECT_EQ(
            S_OnePositionOnEarth(c.lon, c.lat).IsBeyondGeostationaryVisibility(c.satelliteLon),
            c.beyond);
    }
    // The satellite longitude is held to the same range rule as a position, so 200 raises the
    // library's exception instead of giving an answer.
    EXPECT_THROW(S_OnePositionOnEarth(0.0, 0.0).IsBeyondGeostationaryVisibility(200.0),
                 S_SpaceException);
}
