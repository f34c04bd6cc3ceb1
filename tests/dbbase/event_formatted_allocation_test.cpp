// A formatted event whose message buffer cannot be allocated is dropped like an
// unheard one: reporting never fails, and never throws into, the code that
// reports. This executable replaces the global array allocator so that a test
// can make it fail.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "recorded_events.h"
#include "s_eventforwarding.h"

namespace {
bool failArrayAllocation = false;
}  // namespace

// AddressSanitizer may serve some array allocations itself and then see them
// freed by the single-object delete that the replacements below forward to;
// that mismatch is this test's own doing, not the code's under test.
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }

void* operator new[](std::size_t size) {
    if (failArrayAllocation) throw std::bad_alloc();
    return ::operator new(size);
}
// The non-throwing form is replaced too: every array then comes from, and goes
// back to, the single-object allocator, also where a sanitizer supplies its own.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (failArrayAllocation) return nullptr;
    return ::operator new(size, std::nothrow);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

TEST(FormattedEventAllocation, NoBufferDropsTheEventAndTheNextOneGoesOut) {
    ASSERT_TRUE(recorded_events::Install()) << recorded_events::LibraryPath();
    recorded_events::Clear();

    failArrayAllocation = true;
    EXPECT_NO_THROW(ForwardFormattedEvent(EVENT_TYPE_ERROR, "f.cpp", 1, -1, "mask %d", 75));
    failArrayAllocation = false;
    EXPECT_EQ(recorded_events::Count(), 0u);

    ForwardFormattedEvent(EVENT_TYPE_ERROR, "f.cpp", 2, -1, "mask %d", 76);
    EXPECT_EQ(recorded_events::CountWithMessage("mask 76"), 1u);
}

}  // namespace
