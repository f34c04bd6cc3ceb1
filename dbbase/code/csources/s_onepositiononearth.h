// A point on the Earth's surface, held as whole arc-seconds of latitude
// (positive north) and longitude (positive east), plus a flag for "no
// position". Built from decimal degrees (range-checked) or from degrees,
// minutes, seconds and hemisphere letters (stored as computed).
//
// -99999 is the base layer's number for a missing value: the decimal setter
// takes it as a coordinate that was not supplied, and the degree getters give
// it back for a null position when asked to.
#pragma once

#include <cstdint>

class S_OnePositionOnEarth {
  public:
    S_OnePositionOnEarth();  // null, latitude and longitude 0
    // As SetDecimalDegrees; throws its S_SpaceException for out-of-range values.
    S_OnePositionOnEarth(double longitude, double latitude);
    S_OnePositionOnEarth(const S_OnePositionOnEarth& other);
    S_OnePositionOnEarth& operator=(const S_OnePositionOnEarth& other);
    virtual ~S_OnePositionOnEarth();

    // Longitude first. Both -99999: the position becomes null. Otherwise the
    // longitude must lie in (-180, 180] and the latitude in (-90, 90] or be
    // exactly -99999 (stored as -323999 seconds, just above the south pole).
    // Each value is cut to whole seconds toward zero. Out of range: throws
    // S_SpaceException "Longitude and Latitude values out of range. Lon=<lon>,
    // Lat=<lat>" and leaves the position unchanged.
    void SetDecimalDegrees(double longitude, double latitude);
    // Hemisphere letters 'N'/'S' and 'E'/'W', upper case only; any other letter
    // gives 0 for that coordinate. No range test: 75 minutes are stored as given.
    void SetDms(std::int32_t latitudeDegrees, char latitudeHemisphere, std::int32_t latitudeMinutes,
                std::int32_t latitudeSeconds, std::int32_t longitudeDegrees,
                char longitudeHemisphere, std::int32_t longitudeMinutes,
                std::int32_t longitudeSeconds);
    bool IsNull() const;

    // Decimal degrees; -99999.0 for a null position when missingWhenNull is
    // true, otherwise the stored value (0.0 for a null position).
    double GetLatitude(bool missingWhenNull) const;
    double GetLongitude(bool missingWhenNull) const;
    // The same in radians (-99999.0 under the same condition).
    double GetLatitudeRadians(bool missingWhenNull) const;
    double GetLongitudeRadians(bool missingWhenNull) const;

    // 'S' below the equator, else 'N'; 'W' west of Greenwich, else 'E'.
    char GetLatitudeHemisphere() const;
    char GetLongitudeHemisphere() const;
    // Whole degrees, minutes and seconds of the absolute value of each coordinate.
    std::int32_t GetLatitudeDegreesPart() const;
    std::int32_t GetLatitudeMinutesPart() const;
    std::int32_t GetLatitudeSecondsPart() const;
    std::int32_t GetLongitudeDegreesPart() const;
    std::int32_t GetLongitudeMinutesPart() const;
    std::int32_t GetLongitudeSecondsPart() const;

    // Equal only when neither is null and both coordinates match: a null
    // position equals nothing, itself included.
    bool operator==(const S_OnePositionOnEarth& other) const;
    bool operator!=(const S_OnePositionOnEarth& other) const;
    // Latitude first, then longitude. With equal coordinates, true exactly when
    // either position is null.
    bool operator<(const S_OnePositionOnEarth& other) const;
    // Neither equal nor less.
    bool operator>(const S_OnePositionOnEarth& other) const;

    // Great-circle distance in km on a sphere of radius 6371 km.
    float DistanceTo(const S_OnePositionOnEarth& other) const;
    // True when this position is farther from the sub-satellite point (the
    // satellite longitude on the equator) than 1.1 times the surface distance
    // at which a geostationary satellite sinks below the horizon. Throws the
    // out-of-range failure of SetDecimalDegrees for a bad satellite longitude.
    bool IsBeyondGeostationaryVisibility(double satelliteLongitude) const;

  private:
    std::int32_t latitude;   // arc-seconds
    std::int32_t longitude;  // arc-seconds
    bool isNull;
};
