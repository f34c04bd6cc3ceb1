// An extraction whose array cannot be allocated: nothing is left behind, and
// the facade reports the failure as an unexpected one. This executable
// replaces the global array allocator so that a test can make it fail.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "limits_test_database.h"
#include "ovex_limitsaccess.h"
#include "ovex_limitsreadonlyrequests.h"
#include "recorded_events.h"

namespace {
bool failArrayAllocation = false;
}  // namespace

void* operator new[](std::size_t size) {
    if (failArrayAllocation) throw std::bad_alloc();
    return ::operator new(size);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

using limitstest::LimitsDatabase;
using limitstest::MaskRow;
using limitstest::Service;

// Makes array allocations fail while it lives.
struct FailingArrays {
    FailingArrays() { failArrayAllocation = true; }
    ~FailingArrays() { failArrayAllocation = false; }
};

TEST(AllocationFailure, EngineResetsOutputsAndFacadeReportsIt) {
    ASSERT_TRUE(recorded_events::Install());
    const LimitsDatabase database(limitstest::AllTables() + MaskRow{}.Insert());

    {
        const auto connection = database.Open();
        Ovex_LimitsAccess engine(*connection);
        stOvexExams* exams = reinterpret_cast<stOvexExams*>(0x1);
        int count = -7;
        const FailingArrays failing;
        EXPECT_THROW(engine.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), 11000, 0, 20240115,
                                           &exams, &count),
                     std::bad_alloc);
        EXPECT_EQ(exams, nullptr);
        EXPECT_EQ(count, 0);
    }

    Ovex_LimitsReadOnlyRequests facade;
    ASSERT_EQ(facade.openConnectionToOvexLimitsDb(database.Path().c_str()), OVEX_OK);
    recorded_events::Clear();
    stOvexExams* exams = reinterpret_cast<stOvexExams*>(0x1);
    int count = -7;
    {
        const FailingArrays failing;
        EXPECT_EQ(facade.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), 11000, 0, 20240115, &exams,
                                        &count),
                  OVEX_ERROR);
    }
    EXPECT_EQ(exams, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(recorded_events::Count(), 1u);
    EXPECT_EQ(recorded_events::CountWithMessage("Unhandled exception caught in wrapper"), 1u);
}

}  // namespace
