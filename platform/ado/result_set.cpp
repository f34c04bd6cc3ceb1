// ResultSet: appending the cells of a result and making their variants.
#include <limits>

#include "ado/provider.h"

namespace ado::detail {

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
    cell.offset = texts.size();
    cell.length = static_cast<std::uint32_t>(length);
    texts.append(text, length);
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
