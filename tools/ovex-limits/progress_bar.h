// A one-line progress bar for long copies, redrawn in place with a carriage
// return. It draws only for tables large enough to take a moment, and only
// when asked to (the tool asks when standard error is a terminal).
#pragma once

#include <ostream>
#include <string>

namespace ovextool {

class ProgressBar {
  public:
    static constexpr long long kLargeTable = 5000;  // rows; smaller tables copy in a blink

    explicit ProgressBar(std::ostream& out) : out_(out) {}
    // Draws "TABLE [####      ] 40% 2000/5000" when the whole percentage has
    // changed; the last update (done == total) ends the line.
    void Update(const std::string& table, long long done, long long total);

  private:
    std::ostream& out_;
    std::string table_;
    int shownPercent_ = -1;
};

}  // namespace ovextool
