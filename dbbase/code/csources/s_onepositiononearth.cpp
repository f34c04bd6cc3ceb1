/*
 * Keeps a position as signed whole arc-seconds and derives degrees, radians, parts, comparisons
 * and distances from them. SetDecimalDegrees checks its input before it writes, while SetDms
 * stores what it computes. A null flag sits beside the numbers, and callers of the degree and
 * radian getters choose whether it shows as the missing number. DistanceTo asks for the stored
 * values, and the visibility test is built on the decimal constructor and DistanceTo.
 */
#include "s_onepositiononearth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>

#include "s_missingnumber.h"
#include "s_spaceexception.h"

namespace {

constexpr double kEarthRadiusKm = 6371.0;
// Earth radius over the radius of the geostationary orbit (6378 / 42164 km).
constexpr double kEarthOverGeostationaryRadius = 0.1512664832558581;

double Pi() { return std::acos(-1.0); }

std::int32_t HemisphereSign(char letter, char positive, char negative) {
    if (letter == positive) return 1;
    if (letter == negative) return -1;
    return 0;
}

// sign * (degrees * 3600 + minutes * 60 + seconds), wrapping like 32-bit
// arithmetic instead of overflowing.
std::int32_t DmsToSeconds(std::int32_t sign, std::int32_t degrees, std::int32_t minutes,
                          std::int32_t seconds) {
    // Unsigned arithmetic wraps by definition, where signed overflow would be undefined.
    // Multiplying by the sign -1, which is 4294967295 as unsigned, negates: 10 degrees 30 minutes
    // 15 seconds south is 37815, the product wraps to 4294929481, and the cast back gives -37815.
    const std::uint32_t magnitude = static_cast<std::uint32_t>(degrees) * 3600u +
                                    static_cast<std::uint32_t>(minutes) * 60u +
                                    static_cast<std::uint32_t>(seconds);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sign) * magnitude);
}

// Widened to 64 bits first, because the absolute value of -2147483648 does not fit in 32 bits and
// SetDms can store that number.
std::int64_t AbsSeconds(std::int32_t seconds) {
    return std::llabs(static_cast<std::int64_t>(seconds));
}

std::int32_t DegreesPart(std::int32_t seconds) {
    return static_cast<std::int32_t>(AbsSeconds(seconds) / 3600);
}

// The operators run from left to right: for -37815 the remainder by 3600 is 1815, and 1815 / 60 is
// 30. With 10 from DegreesPart and 15 from SecondsPart this rebuilds the magnitude; the sign shows
// only in the hemisphere letter.
std::int32_t MinutesPart(std::int32_t seconds) {
    return static_cast<std::int32_t>(AbsSeconds(seconds) % 3600 / 60);
}

std::int32_t SecondsPart(std::int32_t seconds) {
    return static_cast<std::int32_t>(AbsSeconds(seconds) % 60);
}

// The value is limited while still a double, since casting one outside the 32-bit range would be
// undefined. 12.34567 degrees is 44444.412 seconds and becomes 44444. The missing latitude -99999
// gives -359996400, which the lower limit raises to -323999.
std::int32_t ToClampedSeconds(double degrees, double lowest, double highest) {
    const double seconds = std::trunc(degrees * 3600.0);
    return static_cast<std::int32_t>(std::min(highest, std::max(lowest, seconds)));
}

double DegreesOrMissing(std::int32_t seconds, bool isNull, bool missingWhenNull) {
    if (isNull && missingWhenNull) return S_MISSING_NUMBER;
    return seconds / 3600.0;
}

double RadiansOrMissing(std::int32_t seconds, bool isNull, bool missingWhenNull) {
    // Returned before the conversion, so the missing number comes out as it is and not scaled to
    // radians.
    if (isNull && missingWhenNull) return S_MISSING_NUMBER;
    return (seconds / 3600.0) / (180.0 / Pi());
}

}  // namespace

S_OnePositionOnEarth::S_OnePositionOnEarth() : latitude(0), longitude(0), isNull(true) {}

// Longitude comes first here. Two missing numbers build a null position instead of throwing.
S_OnePositionOnEarth::S_OnePositionOnEarth(double longitudeDegrees, double latitudeDegrees)
    : S_OnePositionOnEarth() {
    SetDecimalDegrees(longitudeDegrees, latitudeDegrees);
}

S_OnePositionOnEarth::S_OnePositionOnEarth(const S_OnePositionOnEarth& other) = default;
S_OnePositionOnEarth& S_OnePositionOnEarth::operator=(const S_OnePositionOnEarth& other) = default;
S_OnePositionOnEarth::~S_OnePositionOnEarth() = default;

void S_OnePositionOnEarth::SetDecimalDegrees(double longitudeDegrees, double latitudeDegrees) {
    // Exact comparison works because -99999 has an exact value in both float and double, so a
    // number widened from float still matches.
    if (longitudeDegrees == S_MISSING_NUMBER && latitudeDegrees == S_MISSING_NUMBER) {
        latitude = 0;
        longitude = 0;
        isNull = true;
        return;
    }
    // A missing latitude is accepted, a missing longitude is not. NaN fails
    // every comparison and so is refused.
    const bool longitudeOk = longitudeDegrees > -180.0 && longitudeDegrees <= 180.0;
    const bool latitudeOk =
        (latitudeDegrees > -90.0 && latitudeDegrees <= 90.0) || latitudeDegrees == S_MISSING_NUMBER;
    if (!longitudeOk || !latitudeOk) {
        std::ostringstream message;
        // The classic locale keeps the decimal point and leaves out digit grouping, whatever the
        // process has set as its global locale.
        message.imbue(std::locale::classic());
        message << "Longitude and Latitude values out of range. Lon=" << longitudeDegrees
                << ", Lat=" << latitudeDegrees;
        throw S_SpaceException(__FILE__, __LINE__, message.str(), false);
    }
    longitude = ToClampedSeconds(longitudeDegrees, -647999.0, 648000.0);
    latitude = ToClampedSeconds(latitudeDegrees, -323999.0, 324000.0);
    isNull = false;
}

// Latitude comes first here, the reverse of SetDecimalDegrees. The null flag is cleared even when
// an unknown hemisphere letter has turned a coordinate into 0.
void S_OnePositionOnEarth::SetDms(std::int32_t latitudeDegrees, char latitudeHemisphere,
                                  std::int32_t latitudeMinutes, std::int32_t latitudeSeconds,
                                  std::int32_t longitudeDegrees, char longitudeHemisphere,
                                  std::int32_t longitudeMinutes, std::int32_t longitudeSeconds) {
    latitude = DmsToSeconds(HemisphereSign(latitudeHemisphere, 'N', 'S'), latitudeDegrees,
                            latitudeMinutes, latitudeSeconds);
    longitude = DmsToSeconds(HemisphereSign(longitudeHemisphere, 'E', 'W'), longitudeDegrees,
                             longitudeMinutes, longitudeSeconds);
    isNull = false;
}

bool S_OnePositionOnEarth::IsNull() const { return isNull; }

double S_OnePositionOnEarth::GetLatitude(bool missingWhenNull) const {
    return DegreesOrMissing(latitude, isNull, missingWhenNull);
}

double S_OnePositionOnEarth::GetLongitude(bool missingWhenNull) const {
    return DegreesOrMissing(longitude, isNull, missingWhenNull);
}

double S_OnePositionOnEarth::GetLatitudeRadians(bool missingWhenNull) const {
    return RadiansOrMissing(latitude, isNull, missingWhenNull);
}

double S_OnePositionOnEarth::GetLongitudeRadians(bool missingWhenNull) const {
    return RadiansOrMissing(longitude, isNull, missingWhenNull);
}

// Cutting toward zero can lose the sign: -0.0001 degrees is -0.36 seconds, is stored as 0 and
// reads as 'N'.
char S_OnePositionOnEarth::GetLatitudeHemisphere() const { return latitude < 0 ? 'S' : 'N'; }
char S_OnePositionOnEarth::GetLongitudeHemisphere() const { return longitude < 0 ? 'W' : 'E'; }

std::int32_t S_OnePositionOnEarth::GetLatitudeDegreesPart() const { return DegreesPart(latitude); }
std::int32_t S_OnePositionOnEarth::GetLatitudeMinutesPart() const { return MinutesPart(latitude); }
std::int32_t S_OnePositionOnEarth::GetLatitudeSecondsPart() const { return SecondsPart(latitude); }
std::int32_t S_OnePositionOnEarth::GetLongitudeDegreesPart() const {
    return DegreesPart(longitude);
}
std::int32_t S_OnePositionOnEarth::GetLongitudeMinutesPart() const {
    return MinutesPart(longitude);
}
std::int32_t S_OnePositionOnEarth::GetLongitudeSecondsPart() const {
    return SecondsPart(longitude);
}

// Whole seconds are compared, so nearby decimal inputs can be equal: 10.0001 and 10.0002 degrees
// are both stored as 36000.
bool S_OnePositionOnEarth::operator==(const S_OnePositionOnEarth& other) const {
    return !isNull && !other.isNull && latitude == other.latitude && longitude == other.longitude;
}

bool S_OnePositionOnEarth::operator!=(const S_OnePositionOnEarth& other) const {
    return !(*this == other);
}

bool S_OnePositionOnEarth::operator<(const S_OnePositionOnEarth& other) const {
    if (latitude != other.latitude) return latitude < other.latitude;
    if (longitude != other.longitude) return longitude < other.longitude;
    return *this != other;
}

bool S_OnePositionOnEarth::operator>(const S_OnePositionOnEarth& other) const {
    return !(*this == other) && !(*this < other);
}

// A null position takes part as latitude 0, longitude 0. From there to longitude 90 on the equator
// h is 0.5, the arcsine of its root is a quarter of pi, and the result is about 10007.5 km.
float S_OnePositionOnEarth::DistanceTo(const S_OnePositionOnEarth& other) const {
    // Haversine formula: well conditioned for short distances as well as long ones.
    const double lat1 = GetLatitudeRadians(false);
    const double lat2 = other.GetLatitudeRadians(false);
    const double dLat = lat2 - lat1;
    const double dLon = other.GetLongitudeRadians(false) - GetLongitudeRadians(false);
    const double sinHalfLat = std::sin(dLat / 2.0);
    const double sinHalfLon = std::sin(dLon / 2.0);
    double h = sinHalfLat * sinHalfLat + std::cos(lat1) * std::cos(lat2) * sinHalfLon * sinHalfLon;
    // Rounding can push h slightly past 1 for nearly opposite points, and asin would then return
    // NaN.
    h = std::min(1.0, std::max(0.0, h));
    return static_cast<float>(2.0 * kEarthRadiusKm * std::asin(std::sqrt(h)));
}

bool S_OnePositionOnEarth::IsBeyondGeostationaryVisibility(double satelliteLongitude) const {
    // Computed once per process; the initialisation of a function-local static
    // is safe against concurrent first calls.
    static const double visibilityLimitKm = [] {
        // The arc from the sub-satellite point to the horizon is about 81.3 degrees, or some 9040
        // km on the surface; with the factor 1.1 the limit is about 9944 km.
        const double horizonDegrees = std::acos(kEarthOverGeostationaryRadius) * 180.0 / Pi();
        const S_OnePositionOnEarth origin(0.0, 0.0);
        // Longitude is the first argument, so the arc is laid along the equator, where a longitude
        // difference equals the arc.
        const S_OnePositionOnEarth horizon(horizonDegrees, 0.0);
        return 1.1 * origin.DistanceTo(horizon);
    }();
    // Western satellites need negative longitudes: 75 degrees west is -75, and 285 makes this
    // constructor throw. It runs on each call, unlike the limit above.
    const S_OnePositionOnEarth subSatellitePoint(satelliteLongitude, 0.0);
    return subSatellitePoint.DistanceTo(*this) > visibilityLimitKm;
}
