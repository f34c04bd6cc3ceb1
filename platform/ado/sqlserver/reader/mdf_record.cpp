/*
 * Locates the parts of one row record: the constructor walks status bits, fixed part, null bitmap
 * and variable end offsets in stored order, checking that each fits before stepping past it. It
 * keeps pointers into the page instead of copies, so the page bytes must outlive the Record.
 * IsNull and Variable rely on those checks and do not test against the record's size again.
 */
#include "mdf_record.h"

#include <string>

namespace ado::sqlserver::reader {
namespace {

constexpr std::uint8_t kHasNullBitmap = 0x10;
constexpr std::uint8_t kHasVariableColumns = 0x20;

[[noreturn]] void Damaged(std::uint32_t page) {
    throw ReadFailure("a record on page 1:" + std::to_string(page) +
                      " does not fit its page (the file is damaged)");
}

}  // namespace

Record::Record(const RecordBytes& bytes, std::uint32_t pageNumber)
    : data_(bytes.data), size_(bytes.size) {
    const std::uint8_t status = data_[0];
    kind_ = static_cast<RecordKind>((status >> 1) & 7);
    // These kinds keep zero counts, so IsNull answers true for any bit from 1 up and Variable
    // gives nothing.
    if (kind_ == kForwardingStub || kind_ == kBlobFragment || kind_ >= kGhostIndexRecord) return;
    fixedEnd_ = U16(data_ + 2);
    if (fixedEnd_ < 4 || fixedEnd_ + 2 > size_) Damaged(pageNumber);
    std::size_t at = fixedEnd_;
    columns_ = U16(data_ + at);
    at += 2;
    if (status & kHasNullBitmap) {
        const std::size_t bitmapSize = (columns_ + 7) / 8;
        if (at + bitmapSize > size_) Damaged(pageNumber);
        nullBitmap_ = data_ + at;
        at += bitmapSize;
    }
    if (status & kHasVariableColumns) {
        if (at + 2 > size_) Damaged(pageNumber);
        variables_ = U16(data_ + at);
        at += 2;
        if (at + 2 * variables_ > size_) Damaged(pageNumber);
        offsets_ = data_ + at;
        at += 2 * variables_;
        // Every end offset lies within the record and they do not go back.
        std::size_t previous = at;
        // Starting from the end of the offset array keeps end minus start in Variable from going
        // below zero.
        for (std::size_t i = 0; i < variables_; ++i) {
            const std::size_t end = U16(offsets_ + 2 * i) & 0x7FFF;
            if (end < previous || end > size_) Damaged(pageNumber);
            previous = end;
        }
    }
    variableStart_ = at;
}

bool Record::IsNull(unsigned nullBit) const {
    if (nullBit == 0) return false;
    if (nullBit > columns_) return true;
    if (!nullBitmap_) return false;
    // Null bit 10 becomes i = 9: byte 1, bit 1.
    const unsigned i = nullBit - 1;
    return (nullBitmap_[i / 8] >> (i % 8)) & 1;
}

Bytes Record::Variable(std::size_t i, bool* complex) const {
    *complex = false;
    // Empty here does not mean null; IsNull tells the two apart.
    if (i >= variables_) return {};
    const std::size_t start = i == 0 ? variableStart_ : (U16(offsets_ + 2 * (i - 1)) & 0x7FFF);
    const std::uint16_t end = U16(offsets_ + 2 * i);
    *complex = (end & 0x8000) != 0;
    return {data_ + start, static_cast<std::size_t>((end & 0x7FFF) - start)};
}

}  // namespace ado::sqlserver::reader
