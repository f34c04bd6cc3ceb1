// A table of texts written with aligned columns: numbers right-aligned, other
// texts left-aligned, two blanks between columns.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ovextool {

class TextTable {
  public:
    explicit TextTable(std::vector<std::string> headers);
    void AddRow(std::vector<std::string> cells);
    void Write(std::ostream& out, const std::string& indent = "") const;

  private:
    std::vector<std::string> headers_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace ovextool
