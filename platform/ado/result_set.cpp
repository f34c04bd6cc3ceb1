// ResultSet: appending the cells of a result, capturing its further rows from
// a feed, the kinds of its expression columns, and making its variants.
#include <cstring>
#include <limits>

#include "ado/provider.h"

namespace ado::detail {

void CellStore::Grow(std::size_t atLeast) {
    std::size_t capacity = capacity_ != 0 ? 2 * capacity_ : 16;
    if (capacity < atLeast) capacity = atLeast;
    std::unique_ptr<Cell[]> grown(new Cell[capacity]);
    if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_ * sizeof(Cell));
    data_ = std::move(grown);
    capacity_ = capacity;
}

void TextStore::Reserve(std::size_t bytes) {
    if (bytes > room_) NewBlock(bytes);
}

void TextStore::NewBlock(std::size_t atLeast) {
    // Each block at least doubles the last, so a large result takes few.
    constexpr std::size_t kFirstBlock = 256;
    std::size_t size = lastBlock_ != 0 ? 2 * lastBlock_ : kFirstBlock;
    if (size < atLeast) size = atLeast;
    std::unique_ptr<char[]> block(new char[size]);
    free_ = block.get();
    if (first_ == nullptr) {
        first_ = std::move(block);
    } else {
        blocks_.push_back(std::move(block));
    }
    room_ = size;
    lastBlock_ = size;
}

VariantStore::~VariantStore() {
    for (std::size_t i = 0; i < size_; ++i) Slot(i)->~_variant_t();
}

void VariantStore::push_back(com::_variant_t value) {
    if (size_ == 0) {
        first_.reset(new Block);
    } else if (size_ % kBlock == 0) {
        blocks_.push_back(std::unique_ptr<Block>(new Block));
    }
    Block& block = size_ < kBlock ? *first_ : *blocks_[size_ / kBlock - 1];
    new (block.bytes + (size_ % kBlock) * sizeof(com::_variant_t))
        com::_variant_t(std::move(value));
    ++size_;
}

bool ResultSet::CaptureUpTo(std::size_t row) {
    if (feed != nullptr) return feed->CaptureUpTo(*this, row);
    if (failure) std::rethrow_exception(failure);
    return false;
}

void ResultSet::CountUnknownKinds(const std::vector<ColumnInfo>& columns, std::size_t* count,
                                  std::uint64_t* amongFirst) {
    *count = 0;
    *amongFirst = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].type != com::VT_EMPTY) continue;
        ++*count;
        if (c < kFirstColumns) *amongFirst |= std::uint64_t{1} << c;
    }
}

void ResultSet::NoteKinds(std::size_t row) {
    const std::size_t width = columns.size();
    const std::size_t first = row * width;
    // Most rows tell nothing new: only the columns still unknown are looked at.
    for (std::uint64_t rest = unknownAmongFirst; rest != 0; rest &= rest - 1) {
        const auto c = static_cast<std::size_t>(__builtin_ctzll(rest));
        if (cells[first + c].kind == Cell::kNull) continue;
        const com::VARTYPE kind = KindOf(first + c);
        if (kind == com::VT_NULL) continue;
        columns[c].type = kind;
        unknownAmongFirst &= ~(std::uint64_t{1} << c);
        --unknownKinds;
    }
    for (std::size_t c = kFirstColumns; c < width && unknownKinds != 0; ++c) {
        if (columns[c].type != com::VT_EMPTY) continue;
        const com::VARTYPE kind = KindOf(first + c);
        if (kind == com::VT_NULL) continue;
        columns[c].type = kind;
        --unknownKinds;
    }
}

com::VARTYPE ResultSet::ColumnType(std::size_t column) {
    // The rows captured so far have told their kinds already (NoteKinds); a
    // kind still unknown may be told by a row not captured yet, or by one the
    // feed failed to capture (its failure is thrown).
    while (columns[column].type == com::VT_EMPTY && (feed != nullptr || failure)) {
        HasRow(rowCount);
    }
    return columns[column].type;
}

void ResultSet::AddInteger(std::int64_t value) {
    Cell& cell = cells.emplace_back();
    cell.kind = value >= std::numeric_limits<std::int32_t>::min() &&
                        value <= std::numeric_limits<std::int32_t>::max()
                    ? Cell::kInt32
                    : Cell::kInt64;
    cell.integer = value;
}

void ResultSet::AddReal(double value) {
    Cell& cell = cells.emplace_back();
    cell.kind = Cell::kDouble;
    cell.real = value;
}

void ResultSet::AddText(const char* text, std::size_t length) {
    Cell& cell = cells.emplace_back();
    cell.kind = Cell::kText;
    cell.text = texts.Keep(text, length);
    cell.length = static_cast<std::uint32_t>(length);
}

void ResultSet::AddVariant(com::_variant_t value) {
    if (value.IsNull()) {
        AddNull();
        return;
    }
    Cell& cell = cells.emplace_back();
    cell.kind = Cell::kVariant;
    cell.offset = variants.size();
    variants.push_back(std::move(value));
}

void ResultSet::SetVariant(std::size_t index, com::_variant_t value) {
    Cell& cell = cells[index];
    cell.kind = Cell::kVariant;
    cell.offset = variants.size();
    variants.push_back(std::move(value));
}

com::_variant_t ResultSet::ValueOf(std::size_t index) const {
    const Cell& cell = cells[index];
    switch (cell.kind) {
        case Cell::kNull:
            return com::_variant_t::Null();
        case Cell::kInt32:
            return com::_variant_t(static_cast<std::int32_t>(cell.integer));
        case Cell::kInt64:
            return com::_variant_t(static_cast<std::int64_t>(cell.integer));
        case Cell::kDouble:
            return com::_variant_t(cell.real);
        case Cell::kText:
            return com::_variant_t(std::string(TextOf(index)));
        case Cell::kVariant:
            break;
    }
    return variants[cell.offset];
}

com::VARTYPE ResultSet::KindOf(std::size_t index) const {
    const Cell& cell = cells[index];
    switch (cell.kind) {
        case Cell::kNull:
            return com::VT_NULL;
        case Cell::kInt32:
            return com::VT_I4;
        case Cell::kInt64:
            return com::VT_I8;
        case Cell::kDouble:
            return com::VT_R8;
        case Cell::kText:
            return com::VT_BSTR;
        case Cell::kVariant:
            break;
    }
    return variants[cell.offset].vartype();
}

}  // namespace ado::detail
