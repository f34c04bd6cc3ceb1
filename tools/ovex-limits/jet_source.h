// A Jet (.mdb) file opened for reading through the data-access layer's Jet
// provider, and the user tables it holds. The tool's own use of the lower
// layers: the request facade offers no catalog.
#pragma once

#include <string>
#include <vector>

#include "ado/ado.h"

namespace ovextool {

class JetSource {
  public:
    // Opens path read-only. Throws ToolError with the provider's text.
    explicit JetSource(const std::string& path);
    ~JetSource();
    JetSource(const JetSource&) = delete;
    JetSource& operator=(const JetSource&) = delete;

    // The file's user tables, by name, as the file's catalog lists them.
    std::vector<std::string> UserTables();
    // All rows of one table. Throws ToolError.
    ado::_RecordsetPtr ReadTable(const std::string& table);
    long long CountRows(const std::string& table);

  private:
    ado::_ConnectionPtr connection_;
    std::string path_;
};

}  // namespace ovextool
