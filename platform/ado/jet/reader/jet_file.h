// One Jet file opened with libmdb inside the reader process, and the two
// things the host asks of it: the list of user tables and one table's columns,
// indexes and rows in the wire form of jet_wire.h.
//
// Everything here assumes the file may be damaged: rows are cracked with
// bounds checks, the catalog is read from its rows without the property
// parser, and long values are followed with a bounded reader. What libmdb
// cannot survive is left to the process boundary.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace ado::jet::reader {

// Thrown for a file or table that cannot be read; the text says why.
class ReadFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class JetFile {
  public:
    // Opens path for reading only; throws ReadFailure when it is not a Jet 3
    // or Jet 4 database.
    explicit JetFile(const std::string& path);
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    // The 'L' answer payload. Throws ReadFailure.
    std::string ListTables();
    // The 'T' answer payload for the table whose definition is on page.
    // Throws ReadFailure.
    std::string ReadTable(unsigned long page);
    // The same, its leading parts (the columns and indexes, then batches of
    // about kPartBytes of rows) handed to sendPart as each is ready; returns
    // the rest.
    static constexpr std::size_t kPartBytes = 32 * 1024;
    std::string ReadTable(unsigned long page,
                          const std::function<void(const std::string& part)>& sendPart);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ado::jet::reader
