// Days as the command line takes them and the library wants them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ovextool {

// "YYYY-MM-DD" or "YYYYMMDD", a real calendar day of the years 100 to 9999, as
// the number yyyymmdd; nothing for any other text.
std::optional<std::uint32_t> ParseDayNumber(const std::string& text);

// yyyymmdd as "YYYY-MM-DD".
std::string FormatDayNumber(std::uint32_t day);

}  // namespace ovextool
