// ResultSet: appending the cells of a result, capturing its further rows from
// a feed, the kinds of its expression columns, and making its variants.
#include <cstring>
#include <limits>

#include "ado/provider.h"

namespace ado::detail {

CellStore::~CellStore() {
    for (std::size_t k = 1; k < table_.size(); ++k) delete[] table_[k];
}

void CellStore::ReserveMore(std::size_t cells) {
    if (capacity_ < kChunkCells) GrowFirstChunk(cells);
    const std::size_t chunks = (cells + kChunkMask) >> kChunkShift;
    if (chunks > 1) table_.reserve(chunks);
}

Cell* CellStore::AppendAcross(std::size_t count, std::size_t* got) {
    if (capacity_ < kChunkCells) {
        GrowFirstChunk(size_ + count);
    } else if (free_ == end_) {
        // A chunk left by Truncate is taken again before a new one is made.
        const std::size_t next = size_ >> kChunkShift;
        if (next < capacity_ >> kChunkShift) {
            free_ = chunks_[next];
            end_ = free_ + kChunkCells;
        } else {
            AddChunk();
        }
    }
    const auto room = static_cast<std::size_t>(end_ - free_);
    *got = count < room ? count : room;
    return Take(*got);
}

void CellStore::GrowFirstChunk(std::size_t atLeast) {
    // Copied to one twice as large: at most the first chunk is ever held twice.
    std::size_t capacity = capacity_ != 0 ? 2 * capacity_ : 16;
    if (capacity < atLeast) capacity = atLeast;
    if (capacity > kChunkCells) capacity = kChunkCells;
    std::unique_ptr<Cell[]> grown(new Cell[capacity]);
    if (size_ != 0) std::memcpy(grown.get(), first_.get(), size_ * sizeof(Cell));
    first_ = std::move(grown);
    firstOnly_[0] = first_.get();
    free_ = first_.get() + size_;
    end_ = first_.get() + capacity;
    capacity_ = capacity;
}

void CellStore::AddChunk() {
    std::unique_ptr<Cell[]> chunk(new Cell[kChunkCells]);
    if (table_.empty()) {
        table_.reserve(4);
        table_.push_back(first_.get());
    }
    table_.push_back(chunk.get());
    Cell* cells = chunk.release();
    chunks_ = table_.data();
    free_ = cells;
    end_ = cells + kChunkCells;
    capacity_ += kChunkCells;
}

void CellStore::Truncate(std::size_t count) {
    if (count >= size_) return;
    // The chunks stay; the next cell is count's, in the chunk that holds it.
    const std::size_t chunk = count >> kChunkShift;
    const std::size_t chunkEnd = (chunk + 1) << kChunkShift;
    free_ = chunks_[chunk] + (count & kChunkMask);
    end_ = free_ + ((chunkEnd < capacity_ ? chunkEnd : capacity_) - count);
    size_ = count;
}

void TextStore::Reserve(std::size_t bytes) {
    if (bytes > room_) NewBlock(bytes);
}

void TextStore::NewBlock(std::size_t atLeast) {
    // Each block doubles the last up to a largest size, so a large result
    // takes few blocks and leaves at most one of them part empty.
    constexpr std::size_t kFirstBlock = 256;
    constexpr std::size_t kLargestBlock = 64 * 1024;
    std::size_t size = lastBlock_ != 0 ? 2 * lastBlock_ : kFirstBlock;
    if (size > kLargestBlock) size = kLargestBlock;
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
        toldKinds_[c] = kind;
        unknownAmongFirst &= ~(std::uint64_t{1} << c);
        --unknownKinds;
    }
    for (std::size_t c = kFirstColumns; c < width && unknownKinds != 0; ++c) {
        if (columns[c].type != com::VT_EMPTY || ToldKind(c) != com::VT_EMPTY) continue;
        const com::VARTYPE kind = KindOf(first + c);
        if (kind == com::VT_NULL) continue;
        Tell(c, kind);
        --unknownKinds;
    }
}

void ResultSet::Tell(std::size_t column, com::VARTYPE kind) {
    if (column < kFirstColumns) {
        toldKinds_[column] = kind;
        return;
    }
    const std::size_t later = column - kFirstColumns;
    if (laterKinds_.size() <= later)
        laterKinds_.resize(columns.size() - kFirstColumns, com::VT_EMPTY);
    laterKinds_[later] = kind;
}

com::VARTYPE ResultSet::ColumnType(std::size_t column) {
    const com::VARTYPE declared = columns[column].type;
    if (declared != com::VT_EMPTY) return declared;
    // The rows captured so far have told their kinds already (NoteKinds); a
    // kind still unknown may be told by a row not captured yet, or by one the
    // feed failed to capture (its failure is thrown).
    while (ToldKind(column) == com::VT_EMPTY && (feed != nullptr || failure)) {
        HasRow(rowCount);
    }
    return ToldKind(column);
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

void ResultSet::AddVariant(com::_variant_t value) { Keep(cells.emplace_back(), std::move(value)); }

void ResultSet::Keep(Cell& cell, com::_variant_t value) {
    // A plain integer, real or text met where another kind was declared (a
    // value that does not convert) stays a variant, as a reader has always
    // seen it: ReadRealsAt stops at it.
    cell.length = 0;
    cell.integer = 0;
    switch (value.vartype()) {
        case com::VT_NULL:
            cell.kind = Cell::kNull;
            return;
        case com::VT_I2:
            cell.kind = Cell::kInt16;
            cell.integer = value.iVal();
            return;
        case com::VT_UI1:
            cell.kind = Cell::kByte;
            cell.integer = value.bVal();
            return;
        case com::VT_R4:
            cell.kind = Cell::kSingle;
            cell.single = value.fltVal();
            return;
        case com::VT_BOOL:
            cell.kind = Cell::kBool;
            cell.integer = value.boolVal();
            return;
        case com::VT_CY:
            cell.kind = Cell::kCurrency;
            cell.integer = value.cyVal().int64;
            return;
        case com::VT_DATE:
            cell.kind = Cell::kDate;
            cell.real = value.date();
            return;
        default:
            break;
    }
    // The cell is written only once its variant is kept, so a failure leaves it NULL.
    cell.kind = Cell::kNull;
    const std::size_t offset = variants.size();
    variants.push_back(std::move(value));
    cell.offset = offset;
    cell.kind = Cell::kVariant;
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
        case Cell::kInt16:
            return com::_variant_t(static_cast<std::int16_t>(cell.integer));
        case Cell::kByte:
            return com::_variant_t(static_cast<std::uint8_t>(cell.integer));
        case Cell::kSingle:
            return com::_variant_t(cell.single);
        case Cell::kBool:
            return com::_variant_t(cell.integer != 0);
        case Cell::kCurrency:
            return com::_variant_t(com::CY{cell.integer});
        case Cell::kDate:
            return com::_variant_t::FromDate(cell.real);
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
        case Cell::kInt16:
            return com::VT_I2;
        case Cell::kByte:
            return com::VT_UI1;
        case Cell::kSingle:
            return com::VT_R4;
        case Cell::kBool:
            return com::VT_BOOL;
        case Cell::kCurrency:
            return com::VT_CY;
        case Cell::kDate:
            return com::VT_DATE;
        case Cell::kVariant:
            break;
    }
    return variants[cell.offset].vartype();
}

}  // namespace ado::detail
