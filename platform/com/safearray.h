// One-dimensional safe arrays of bytes, as long binary values travel through
// the data-access layer. Only VT_UI1 elements are supported.
#pragma once

#include <cstdint>
#include <vector>

#include "com/hresult.h"
#include "com/variant.h"

namespace com {

struct SAFEARRAYBOUND {
    std::uint32_t cElements;
    std::int32_t lLbound;
};

struct SAFEARRAY {
    VARTYPE elementType;
    std::int32_t lowerBound;
    std::vector<std::uint8_t> data;
};

// Returns null for an element type other than VT_UI1, for dimensions other than 1,
// or when the memory cannot be had.
SAFEARRAY* SafeArrayCreate(VARTYPE elementType, std::uint32_t dimensions, SAFEARRAYBOUND* bounds);
// E_INVALIDARG for a null array or pointer, DISP_E_BADINDEX for an index out of bounds.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const std::int32_t* index, void* element);
HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* index, const void* element);
HRESULT SafeArrayDestroy(SAFEARRAY* array);  // null is fine

}  // namespace com
