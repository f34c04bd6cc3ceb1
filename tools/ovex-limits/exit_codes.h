// The tool's exit codes, the same for every subcommand.
#pragma once

namespace ovextool {

enum ExitCode : int {
    kFound = 0,         // the request was answered with at least one result
    kNothingFound = 1,  // the request was answered, with nothing
    kUsageError = 2,    // the command line was wrong; nothing was asked
    kFailure = 3,       // the database or the request failed; the reason is on stderr
};

}  // namespace ovextool
