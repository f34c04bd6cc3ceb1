// Readers for a geographic position stored in a row as degrees, minutes and
// seconds with hemisphere letters, as decimal degrees, or in both forms.
#include <locale>
#include <sstream>
#include <string>

#include "s_databaseconnection.h"
#include "s_missingnumber.h"
#include "s_onepositiononearth.h"
#include "s_textutil.h"

namespace {

constexpr std::int32_t kNullLong = -1;
// The two forms of one position must agree within this distance.
constexpr double kMaxDiscrepancyKm = 100.0;

// The failure texts of this file keep their spelling on purpose ("failed  "
// with two blanks, "present but" run into the next word, "discrepency",
// "km" without a blank): hosts and their event handlers match these texts as
// they have always been sent.
const char* const kPartialDataOpening =
    "ERROR: retrieval of DMS coordinates failed  "
    "due to partial data in record. Either none or "
    "all of the following fields must be NULL: ";

using s_text::TextOrEmpty;

std::int32_t ZeroWhenMissing(std::int32_t value) { return value == kNullLong ? 0 : value; }

char FirstLetter(const std::string& text) { return text.empty() ? '\0' : text[0]; }

}  // namespace

S_OnePositionOnEarth S_DatabaseConnection::GetDmsPositionFields(
    ado::_RecordsetPtr recordset, const char* latitudeHemisphereField,
    const char* latitudeDegreesField, const char* latitudeMinutesField,
    const char* latitudeSecondsField, const char* longitudeHemisphereField,
    const char* longitudeDegreesField, const char* longitudeMinutesField,
    const char* longitudeSecondsField) const {
    const std::string latitudeHemisphere = GetStringField(recordset, latitudeHemisphereField);
    const std::int32_t latitudeDegrees = GetLongField(recordset, latitudeDegreesField);
    const std::string longitudeHemisphere = GetStringField(recordset, longitudeHemisphereField);
    const std::int32_t longitudeDegrees = GetLongField(recordset, longitudeDegreesField);
    const std::int32_t latitudeMinutes =
        ZeroWhenMissing(GetLongField(recordset, latitudeMinutesField));
    const std::int32_t longitudeMinutes =
        ZeroWhenMissing(GetLongField(recordset, longitudeMinutesField));
    const std::int32_t latitudeSeconds =
        ZeroWhenMissing(GetLongField(recordset, latitudeSecondsField));
    const std::int32_t longitudeSeconds =
        ZeroWhenMissing(GetLongField(recordset, longitudeSecondsField));

    // The hemispheres and the degrees say whether a position is there; minutes
    // and seconds alone do not. A stored -1 degrees reads like NULL.
    const int present =
        (latitudeHemisphere.empty() ? 0 : 1) + (latitudeDegrees == kNullLong ? 0 : 1) +
        (longitudeHemisphere.empty() ? 0 : 1) + (longitudeDegrees == kNullLong ? 0 : 1);
    S_OnePositionOnEarth position;
    if (present == 0) return position;
    if (present == 4) {
        position.SetDms(latitudeDegrees, FirstLetter(latitudeHemisphere), latitudeMinutes,
                        latitudeSeconds, longitudeDegrees, FirstLetter(longitudeHemisphere),
                        longitudeMinutes, longitudeSeconds);
        return position;
    }
    throw S_SpaceException(__FILE__, __LINE__,
                           kPartialDataOpening + TextOrEmpty(latitudeHemisphereField) + ", " +
                               TextOrEmpty(latitudeDegreesField) + ", " +
                               TextOrEmpty(longitudeHemisphereField) + ", " +
                               TextOrEmpty(longitudeDegreesField) + ".",
                           false);
}

S_OnePositionOnEarth S_DatabaseConnection::GetDecimalPositionFields(
    ado::_RecordsetPtr recordset, const char* latitudeField, const char* longitudeField) const {
    const double latitude = GetDoubleField(recordset, latitudeField);
    const double longitude = GetDoubleField(recordset, longitudeField);
    const int present =
        (latitude == S_MISSING_NUMBER ? 0 : 1) + (longitude == S_MISSING_NUMBER ? 0 : 1);
    S_OnePositionOnEarth position;
    if (present == 0) return position;
    if (present == 2) {
        position.SetDecimalDegrees(longitude, latitude);
        return position;
    }
    throw S_SpaceException(
        __FILE__, __LINE__,
        kPartialDataOpening + TextOrEmpty(latitudeField) + ", " + TextOrEmpty(longitudeField) + ".",
        false);
}

S_OnePositionOnEarth S_DatabaseConnection::GetPositionFields(
    ado::_RecordsetPtr recordset, const char* latitudeHemisphereField,
    const char* latitudeDegreesField, const char* latitudeMinutesField,
    const char* latitudeSecondsField, const char* longitudeHemisphereField,
    const char* longitudeDegreesField, const char* longitudeMinutesField,
    const char* longitudeSecondsField, const char* latitudeField,
    const char* longitudeField) const {
    const S_OnePositionOnEarth dms =
        GetDmsPositionFields(recordset, latitudeHemisphereField, latitudeDegreesField,
                             latitudeMinutesField, latitudeSecondsField, longitudeHemisphereField,
                             longitudeDegreesField, longitudeMinutesField, longitudeSecondsField);
    const S_OnePositionOnEarth decimal =
        GetDecimalPositionFields(recordset, latitudeField, longitudeField);

    if (!dms.IsNull() && decimal.IsNull()) {
        throw S_SpaceException(__FILE__, __LINE__,
                               "ERROR: DMS coordinates present but"
                               "decimal coordinates incomplete or missing.",
                               false);
    }
    if (dms.IsNull() && !decimal.IsNull()) {
        throw S_SpaceException(__FILE__, __LINE__,
                               "ERROR: Decimal coordinates present but"
                               "DMS coordinates incomplete or missing.",
                               false);
    }
    if (!dms.IsNull()) {
        const double distance = decimal.DistanceTo(dms);
        if (distance > kMaxDiscrepancyKm) {
            std::ostringstream message;
            message.imbue(std::locale::classic());
            message << "ERROR: " << distance << "km discrepency between "
                    << "DMS and decimal coordinates.";
            throw S_SpaceException(__FILE__, __LINE__, message.str(), false);
        }
    }
    // The DMS form is the stored truth; the decimal one only checks it.
    return dms;
}
