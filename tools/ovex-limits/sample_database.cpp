/*
 * Locates the sample file from the running executable's own path, so the working directory does
 * not matter.
 */
#include "sample_database.h"

#include <filesystem>

namespace ovextool {

std::optional<std::string> FindSampleDatabase() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    // The first parent_path drops the executable's name, the second its folder.
    const std::filesystem::path sample = exe.parent_path().parent_path() / "share" /
                                         "OvexLimitsDbAccessLib" / "sample-limits.sqlite";
    if (!std::filesystem::is_regular_file(sample, ec)) return std::nullopt;
    return sample.string();
}

}  // namespace ovextool
