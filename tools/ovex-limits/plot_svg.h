// The steps of extracted masks drawn as step curves in an SVG image: limit
// value (ovexValue) against percentage of time (timePercent), one curve per
// mask, with labelled axes and a legend. Each plotted point carries its values
// (data-time-percent, data-limit and a tooltip), so the file can be checked.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "limits_requests.h"

namespace ovextool {

// Steps with a missing ovexValue or timePercent are left out; a mask with no
// plottable step still gets its legend entry.
void WriteStepPlot(std::ostream& out, const std::vector<Mask>& masks, const std::string& title);

}  // namespace ovextool
