// Where the sample limits database is: share/OvexLimitsDbAccessLib/ beside the
// tool's bin/ folder, which holds in the install tree and in the build tree.
#pragma once

#include <optional>
#include <string>

namespace ovextool {

// The path of sample-limits.sqlite relative to the running executable, or
// nothing when it is not there.
std::optional<std::string> FindSampleDatabase();

}  // namespace ovextool
