// One-dimensional byte safe arrays.
#include "com/safearray.h"

#include <cstring>
#include <memory>
#include <new>

namespace com {
namespace {

// Index 3 with lower bound 1 is offset 2. The subtraction is done in 64 bits, since two 32-bit
// numbers can lie further apart than 32 bits hold.
bool OffsetOf(const SAFEARRAY* array, const std::int32_t* index, std::size_t* offset) {
    const std::int64_t i = static_cast<std::int64_t>(*index) - array->lowerBound;
    if (i < 0 || static_cast<std::uint64_t>(i) >= array->data.size()) return false;
    *offset = static_cast<std::size_t>(i);
    return true;
}

}  // namespace

// The caller owns the result and gives it back to SafeArrayDestroy. Zero elements make a valid
// array in which each index is out of bounds.
SAFEARRAY* SafeArrayCreate(VARTYPE elementType, std::uint32_t dimensions, SAFEARRAYBOUND* bounds) {
    if (elementType != VT_UI1 || dimensions != 1 || bounds == nullptr) return nullptr;
    try {
        // Held until complete, so that elements that cannot be had leave nothing behind.
        std::unique_ptr<SAFEARRAY> array(new SAFEARRAY);
        array->elementType = VT_UI1;
        array->lowerBound = bounds->lLbound;
        array->data.assign(bounds->cElements, 0);
        // Ownership leaves the unique_ptr only once the elements exist.
        return array.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const std::int32_t* index, void* element) {
    if (array == nullptr || index == nullptr || element == nullptr) return E_INVALIDARG;
    std::size_t offset = 0;
    if (!OffsetOf(array, index, &offset)) return DISP_E_BADINDEX;
    // Copies the one byte of a VT_UI1 element; element must have room for it.
    std::memcpy(element, &array->data[offset], 1);
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* index, const void* element) {
    if (array == nullptr || index == nullptr || element == nullptr) return E_INVALIDARG;
    std::size_t offset = 0;
    if (!OffsetOf(array, index, &offset)) return DISP_E_BADINDEX;
    std::memcpy(&array->data[offset], element, 1);
    return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    // Frees the elements too, as the vector belongs to the struct.
    delete array;
    return S_OK;
}

}  // namespace com
