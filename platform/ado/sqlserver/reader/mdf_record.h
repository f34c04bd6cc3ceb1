// One row record in the uncompressed fixed-and-variable format: the fixed
// part, the null bitmap and the variable columns, each located with bounds
// checks against the page. Nothing is decoded here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mdf_pages.h"

namespace ado::sqlserver::reader {

enum RecordKind : std::uint8_t {
    kPrimaryRecord = 0,
    kForwardedRecord = 1,
    kForwardingStub = 2,
    kIndexRecord = 3,
    kBlobFragment = 4,
    kGhostIndexRecord = 5,
    kGhostDataRecord = 6,
    kGhostVersionRecord = 7,
};

struct Bytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

class Record {
  public:
    // Parses the record; throws ReadFailure when its parts do not fit.
    Record(const RecordBytes& bytes, std::uint32_t pageNumber);

    RecordKind kind() const { return kind_; }
    // The fixed part, from the record's first byte (offsets as the catalog
    // gives them count from there).
    Bytes fixed() const { return {data_, fixedEnd_}; }
    std::size_t columnCount() const { return columns_; }
    // True when null bit (1-based) is set; a column past the record's count
    // (added after the row was written) is null too.
    bool IsNull(unsigned nullBit) const;
    std::size_t variableCount() const { return variables_; }
    // Variable column i (0-based); complex when it holds a pointer to data
    // stored elsewhere rather than the data.
    Bytes Variable(std::size_t i, bool* complex) const;

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    RecordKind kind_;
    std::size_t fixedEnd_ = 0;
    std::size_t columns_ = 0;
    const std::uint8_t* nullBitmap_ = nullptr;
    std::size_t variables_ = 0;
    const std::uint8_t* offsets_ = nullptr;
    std::size_t variableStart_ = 0;
};

}  // namespace ado::sqlserver::reader
