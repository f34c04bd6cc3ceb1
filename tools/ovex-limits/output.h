// Writing answers in the three output formats:
//   table  aligned columns for reading (the default);
//   json   one JSON document whose members are named as the records' members,
//          with null for the library's markers of missing values;
//   csv    a header line and one line per row, markers as empty fields.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "limits_requests.h"
#include "table_counts.h"

namespace ovextool {

enum class Format { kTable, kJson, kCsv };

// Masks with their steps. In csv, one line per step, the mask's fields
// repeated, then "step" (1, 2, ...) and the step fields as "step.ovexValue",
// ...; a mask without steps has one line with empty step fields.
void WriteMasks(std::ostream& out, const std::vector<Mask>& masks, Format format);
// latitude and limit; a limit of -99999 (no band) is shown as no value.
void WriteLatitudeLimit(std::ostream& out, double latitude, double limit, Format format);
// stationClass and servCode; an empty servCode is shown as no value.
void WriteServiceCode(std::ostream& out, const std::string& stationClass,
                      const std::string& servCode, Format format);
void WriteTableCounts(std::ostream& out, const std::vector<TableCount>& tables, Format format);

}  // namespace ovextool
