/*
 * Checks how a position is read from a record in degrees, minutes and seconds, in decimal degrees,
 * and from both forms together. A table of numbered rows is written to a temporary SQLite file,
 * and each row is read through the three readers on the same recordset. Outcome turns whatever a
 * reader does, be it a null position, coordinates or a failure, into one text, so a case is just
 * three expected strings. A second test uses unknown field names to show in which order the fields
 * are read and that such failures come through unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "s_databaseconnection.h"
#include "s_onepositiononearth.h"
#include "sqlite_fixture.h"

namespace {

// Each row holds one case: the DMS form (eight columns) and the decimal form
// (two columns).
const char* const kSchema = R"sql(
    CREATE TABLE pos (id INTEGER PRIMARY KEY,
                      lat_h TEXT, lat_d INTEGER, lat_m INTEGER, lat_s INTEGER,
                      lon_h TEXT, lon_d INTEGER, lon_m INTEGER, lon_s INTEGER,
                      lat REAL, lon REAL);
    INSERT INTO pos VALUES (1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    INSERT INTO pos VALUES (2, NULL, NULL, 5, 6, NULL, NULL, 7, 8, NULL, NULL);
    INSERT INTO pos VALUES (3, 'N', NULL, 0, 0, 'E', 7, 0, 0, NULL, NULL);
    INSERT INTO pos VALUES (4, 'N', 45, 30, 15, 'W', 7, 5, 0, 45.50416, -7.08333);
    INSERT INTO pos VALUES (5, 'S', 10, NULL, NULL, 'E', 20, NULL, NULL, -10.0, 20.0);
    INSERT INTO pos VALUES (6, 'N', -1, 0, 0, 'E', 20, 0, 0, NULL, NULL);
    INSERT INTO pos VALUES (7, 'North', 10, 0, 0, ' E', 20, 0, 0, NULL, NULL);
    INSERT INTO pos VALUES (8, 'n', 10, 0, 0, 'E', 20, 0, 0, NULL, NULL);
    INSERT INTO pos VALUES (9, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 10.0, 20.0);
    INSERT INTO pos VALUES (10, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 10.0, NULL);
    INSERT INTO pos VALUES (11, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 95.0, 10.0);
    INSERT INTO pos VALUES (12, 'N', 10, 0, 0, 'E', 20, 0, 0, 12.0, 20.0);
    INSERT INTO pos VALUES (13, 'N', 10, 0, 0, 'E', 20, 0, 0, 10.5, 20.0);
    INSERT INTO pos VALUES (14, 'N', 10, 0, 0, 'E', 20, 0, 0, NULL, 20.0);
)sql";

// The texts are compared whole, so the doubled blank here and the joined words in the two texts
// further down are part of what is expected.
const std::string kPartialDms =
    "!ERROR: retrieval of DMS coordinates failed  due to partial data in record. Either none or "
    "all of the following fields must be NULL: lat_h, lat_d, lon_h, lon_d.";
const std::string kPartialDecimal =
    "!ERROR: retrieval of DMS coordinates failed  due to partial data in record. Either none or "
    "all of the following fields must be NULL: lat, lon.";
const std::string kDmsOnly =
    "!ERROR: DMS coordinates present butdecimal coordinates incomplete or missing.";
const std::string kDecimalOnly =
    "!ERROR: Decimal coordinates present butDMS coordinates incomplete or missing.";

// "null", "<latitude seconds>,<longitude seconds>", or "!" and the failure text.
std::string Outcome(const std::function<S_OnePositionOnEarth()>& read) {
    // Coordinates are given in whole seconds, so 45 degrees 30 minutes 15 seconds becomes 162000 +
    // 1800 + 15 = 163815. Rounding removes the small error of going through degrees as a double.
    // Exceptions of other types are not caught and fail the test.
    try {
        const S_OnePositionOnEarth p = read();
        if (p.IsNull()) return "null";
        return std::to_string(std::llround(p.GetLatitude(false) * 3600.0)) + "," +
               std::to_string(std::llround(p.GetLongitude(false) * 3600.0));
    } catch (const S_SpaceException& e) {
        // A failed check here does not stop the function, so the text is still returned and
        // compared.
        EXPECT_FALSE(e.IsWarning());
        return "!" + e.GetMessageText();
    }
}

}  // namespace

// The combined reader gives the DMS value when both forms are present and close enough. A form
// that is itself partial or out of range fails with its own text before the two are compared, as
// rows 3, 11 and 14 show.
TEST(PositionFieldReaders, DmsDecimalAndCombinedForms) {
    struct Case {
        int id;
        const char* what;
        std::string dms, decimal, combined;
    };
    // Row 4 loses the fraction before Outcome rounds: 45.50416 * 3600 is 163814.976, yet 163814 is
    // expected. Two degrees of latitude in row 12 are 2 * 111.195 = 222.39 km and are refused,
    // while the half degree in row 13, about 55.6 km, is accepted and the DMS value 36000 is
    // returned. Minutes and seconds alone, as in row 2, do not make a position present.
    const Case cases[] = {
        {1, "all NULL", "null", "null", "null"},
        {2, "only minutes and seconds", "null", "null", "null"},
        {3, "one degrees field NULL", kPartialDms, "null", kPartialDms},
        {4, "both forms agree to a fraction of a second", "163815,-25500", "163814,-25499",
         "163815,-25500"},
        {5, "NULL minutes and seconds read as 0", "-36000,72000", "-36000,72000", "-36000,72000"},
        {6, "stored -1 degrees counts as absent", kPartialDms, "null", kPartialDms},
        {7, "first letter only; a leading blank is no hemisphere", "36000,0", "null", kDmsOnly},
        {8, "lower-case hemisphere gives 0", "0,72000", "null", kDmsOnly},
        {9, "decimal form only", "null", "36000,72000", kDecimalOnly},
        {10, "decimal longitude NULL", "null", kPartialDecimal, kPartialDecimal},
        {11, "decimal latitude out of range", "null",
         "!Longitude and Latitude values out of range. Lon=10, Lat=95",
         "!Longitude and Latitude values out of range. Lon=10, Lat=95"},
        {12, "two degrees apart", "36000,72000", "43200,72000",
         "!ERROR: 222.39km discrepency between DMS and decimal coordinates."},
        {13, "half a degree apart is within tolerance", "36000,72000", "37800,72000",
         "36000,72000"},
        {14, "decimal latitude NULL", "36000,72000", kPartialDecimal, kPartialDecimal},
    };

    ovextest::TempDir dir;
    const std::string path = dir.File("positions.sqlite");
    ovextest::WriteSqliteFile(path, kSchema);
    S_DatabaseConnection db(path.c_str(), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + ": " + c.what);
        // One recordset serves all three reads, so a reader must leave the current row usable for
        // the next one.
        ado::_RecordsetPtr rs =
            db.ExecuteSql("SELECT * FROM pos WHERE id = " + std::to_string(c.id));
        EXPECT_EQ(Outcome([&] {
                      return db.GetDmsPositionFields(rs, "lat_h", "lat_d", "lat_m", "lat_s",
                                                     "lon_h", "lon_d", "lon_m", "lon_s");
                  }),
                  c.dms);
        EXPECT_EQ(Outcome([&] { return db.GetDecimalPositionFields(rs, "lat", "lon"); }),
                  c.decimal);
        EXPECT_EQ(Outcome([&] {
                      return db.GetPositionFields(rs, "lat_h", "lat_d", "lat_m", "lat_s", "lon_h",
                                                  "lon_d", "lon_m", "lon_s", "lat", "lon");
                  }),
                  c.combined);
    }
}

// Row 4 is complete in both forms, so the wrong names are the only possible cause of failure.
TEST(PositionFieldReaders, ReaderFailuresPassThroughAndStopTheCombinedRead) {
    ovextest::TempDir dir;
    const std::string path = dir.File("positions.sqlite");
    ovextest::WriteSqliteFile(path, kSchema);
    S_DatabaseConnection db(path.c_str(), true);
    ado::_RecordsetPtr rs = db.ExecuteSql("SELECT * FROM pos WHERE id = 4");

    // An unknown DMS field fails before any decimal field is looked at.
    EXPECT_EQ(Outcome([&] {
                  // Both forms contain a bad name; the one that appears in the message tells which
                  // form was read first.
                  return db.GetPositionFields(rs, "lat_h", "nope", "lat_m", "lat_s", "lon_h",
                                              "lon_d", "lon_m", "lon_s", "also_nope", "lon");
              }),
              "!Error determining status of field 'nope' from the database");
    // The first field is valid, so the failure arises at the second and must not be turned into
    // the text for partial data.
    EXPECT_EQ(Outcome([&] { return db.GetDecimalPositionFields(rs, "lat", "nope"); }),
              "!Error determining status of field 'nope' from the database");
}
