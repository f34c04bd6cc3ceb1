// One SQL Server data file inside the reader process, and the two things the
// host asks of it (jet_wire.h): the list of user tables, and one table's
// columns and rows. A table that uses something this reader does not read
// (compression, sparse columns, a type not listed in mdf_values.h...) is
// refused with a text naming the table and the feature; nothing is skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mdf_catalog.h"
#include "mdf_pages.h"

namespace ado::sqlserver::reader {

class MdfFile {
  public:
    // Reads the file and its catalog; throws ReadFailure.
    explicit MdfFile(const std::string& path);

    std::string ListTables();
    std::string ReadTable(std::uint32_t id);

  private:
    std::string ReadRows(const UserTable& table);
    // The whole value of a large-value or row-overflow column.
    std::string LargeValue(const Bytes& pointer, bool textPointer, const std::string& table,
                           const std::string& column);
    void AppendLobNode(PageId page, unsigned slot, std::size_t want, int depth, std::string* out);
    // The parts a root or inner node links to, in order, up to want bytes.
    void AppendLinks(const std::uint8_t* node, std::size_t length, std::size_t first,
                     std::size_t linkSize, std::size_t endWidth, std::size_t want, int depth,
                     std::string* out);

    PageFile pages_;
    Catalog catalog_;
};

}  // namespace ado::sqlserver::reader
