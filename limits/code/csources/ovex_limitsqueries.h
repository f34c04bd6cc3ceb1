// The SQL texts of the limits engine, in the Jet dialect. Each text is built
// from fixed pieces and values in a fixed order; doubles are written in
// printf's "%g" layout with the fewest significant digits (six at least) that
// read back as the same double, "." as the decimal point whatever the global
// locale; integers in decimal; texts between single quotes with a quote inside
// doubled.
#pragma once

#include <cstdint>
#include <string>

namespace ovex_limits {

// The conditions of one mask query beyond frequency, service, direction and day.
struct MaskQueryFilter {
    bool restrictArrangement = false;  // add a MASK_ARGMT condition
    std::int32_t arrangement = 0;      // 6: "= 6" (plus MASK_ID pair); 0: "<> 6"
    bool restrictMaskIds = false;      // add "(MASK_ID = first OR MASK_ID = second)"
    std::int32_t firstMaskId = 0;
    std::int32_t secondMaskId = 0;
};

// The query on RF_OVEX_MASK: masks of linkDirection and service whose
// frequency range touches [lower, upper] and that are valid on dayLiteral
// (a Jet date literal such as "#01/15/2024#").
std::string BuildMaskQuery(const std::string& linkDirection, const std::string& service,
                           double lower, double upper, const std::string& dayLiteral,
                           const MaskQueryFilter& filter);

// The steps of one mask, ordered by MASK_STEP: from OVEX_TIME when
// fromTimeTable, from OVEX_SPECIAL_CASES otherwise; written into *text,
// whose storage is reused.
void BuildStepQuery(bool fromTimeTable, std::int32_t maskId, std::string* text);

// The row of mask 75 whose latitude band covers latitude.
std::string BuildLatitudeQuery(double latitude);

// The rows of RF_SERVICE_CLASS that name stationClass in any of their class columns.
std::string BuildServiceClassQuery(const std::string& stationClass);

}  // namespace ovex_limits
