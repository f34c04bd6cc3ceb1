// The fields of the extracted records by name, with the library's markers for
// missing values, so that every output format shows the same names and treats
// a marker the same way: as no value.
#pragma once

#include <optional>
#include <string>

#include "limits_requests.h"

namespace ovextool {

struct StepField {
    const char* name;  // the record member's name
    double stOvexMaskStep::*member;
};

// The seventeen step fields in record order. Masks with maskArgmt 0 set only
// the first two (kTimeStepFieldCount).
extern const StepField kStepFields[17];
constexpr int kTimeStepFieldCount = 2;

// How many step fields a mask sets.
int StepFieldCount(const Mask& mask);

// A double, or nothing for the marker -99999.
std::optional<double> Present(double value);
// validFrom without its open-bound marker 0, validTo without 99999999.
std::optional<int> PresentValidFrom(const stOvexExams& record);
std::optional<int> PresentValidTo(const stOvexExams& record);
// maskId and maskArgmt without the NULL marker -1.
std::optional<int> PresentNumber(int value);

// The shortest text that reads back as the same double ("-175.4", "0.6").
std::string FormatNumber(double value);

}  // namespace ovextool
