// A failure of the tool's own work (reading a catalog, converting a file),
// with the text shown to the user. The native error's text is kept in it.
#pragma once

#include <stdexcept>
#include <string>

namespace ovextool {

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace ovextool
