// A safe array whose elements cannot be allocated: SafeArrayCreate answers
// null and keeps nothing. This executable replaces the global allocator so
// that a test can make large allocations fail and count what stays allocated.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "com/safearray.h"

// The replacement operators below pair malloc with free; gcc, seeing through
// them once inlined, would report every new/delete pair as mismatched.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::size_t failFromSize = 0;  // 0: nothing fails
long liveAllocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (failFromSize != 0 && size >= failFromSize) throw std::bad_alloc();
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    ++liveAllocations;
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    --liveAllocations;
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

TEST(SafeArrayAllocation, ElementsThatCannotBeHadLeaveNothingAllocated) {
    com::SAFEARRAYBOUND bound{1u << 20, 0};
    const long before = liveAllocations;
    failFromSize = 1u << 20;
    com::SAFEARRAY* array = com::SafeArrayCreate(com::VT_UI1, 1, &bound);
    failFromSize = 0;
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(liveAllocations, before);
    com::SafeArrayDestroy(array);
}

}  // namespace
