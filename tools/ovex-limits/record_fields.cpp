/*
 * Ties step field names to record members and turns each marker value into an empty optional, so
 * callers test for presence instead of comparing with markers.
 */
#include "record_fields.h"

#include <charconv>

namespace ovextool {

const StepField kStepFields[17] = {
    {"ovexValue", &stOvexMaskStep::ovexValue},
    {"timePercent", &stOvexMaskStep::timePercent},
    {"adjustFact", &stOvexMaskStep::adjustFact},
    {"rfBeamWdth", &stOvexMaskStep::rfBeamWdth},
    {"rfDiam", &stOvexMaskStep::rfDiam},
    {"esLongMin", &stOvexMaskStep::esLongMin},
    {"esLongMax", &stOvexMaskStep::esLongMax},
    {"esLatMin", &stOvexMaskStep::esLatMin},
    {"esLatMax", &stOvexMaskStep::esLatMax},
    {"esMinGain", &stOvexMaskStep::esMinGain},
    {"esMinElev", &stOvexMaskStep::esMinElev},
    {"gsoBssLong", &stOvexMaskStep::gsoBssLong},
    {"gsoMaxInclin", &stOvexMaskStep::gsoMaxInclin},
    {"ngsoMinAlt", &stOvexMaskStep::ngsoMinAlt},
    {"ngsoMaxAlt", &stOvexMaskStep::ngsoMaxAlt},
    {"esG2tMin", &stOvexMaskStep::esG2tMin},
    {"esEmiBdwidthMin", &stOvexMaskStep::esEmiBdwidthMin},
};

// The count is a prefix length of kStepFields: with maskArgmt 0 only ovexValue and timePercent
// apply, so those two must stay first in the table.
int StepFieldCount(const Mask& mask) {
    return mask.record.maskArgmt == 0 ? kTimeStepFieldCount : 17;
}

// The comparison is exact, so a value merely close to the marker counts as present.
std::optional<double> Present(double value) {
    if (value == OVEX_MISSING_NUMBER) return std::nullopt;
    return value;
}

std::optional<int> PresentValidFrom(const stOvexExams& record) {
    if (record.validFrom == OVEX_OPEN_VALID_FROM) return std::nullopt;
    return record.validFrom;
}

std::optional<int> PresentValidTo(const stOvexExams& record) {
    if (record.validTo == OVEX_OPEN_VALID_TO) return std::nullopt;
    return record.validTo;
}

// Only -1 means missing; 0 and other negative numbers pass through.
std::optional<int> PresentNumber(int value) {
    if (value == -1) return std::nullopt;
    return value;
}

std::string FormatNumber(double value) {
    // The shortest round-trip form, plain or with an exponent, whichever is shorter.
    char text[64];
    // to_chars writes no terminating zero, so the text's end must come from result.ptr.
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace ovextool
