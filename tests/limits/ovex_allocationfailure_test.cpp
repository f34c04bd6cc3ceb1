// An extraction whose array cannot be allocated: nothing is left behind, and
// the facade reports the failure as an unexpected one; and a request of the
// facade whose every allocation fails in turn still ends in a status. This
// executable replaces the global allocator so that a test can make it fail.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>

#include "limits_test_database.h"
#include "ovex_limitsaccess.h"
#include "ovex_limitsreadonlyrequests.h"
#include "recorded_events.h"

namespace {
bool failArrayAllocation = false;
// While positive, counts the allocations down: the one that brings it to 0 fails.
long allocationsUntilFailure = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) throw std::bad_alloc();
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
// Out of line: inlined where a new expression's memory is released, the free
// would look to GCC like the wrong release of that memory.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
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

// Each allocation of a request fails in turn, from the first on, until one
// runs through: on a database that answers, on one whose query fails (so the
// failure's record is built and copied on its way to the host) and with no
// database open; then opening a database in each of those states. The call
// ends in a status every time, never in an exception (and under the
// sanitizers leaves nothing allocated), and a failed extraction hands back no
// array.
TEST(AllocationFailure, NoRequestLetsAnExceptionOutWhicheverAllocationFails) {
    ASSERT_TRUE(recorded_events::Install());
    const LimitsDatabase answering(
        limitstest::AllTables() + MaskRow{}.Insert() +
        "INSERT INTO OVEX_TIME VALUES (1, 1, -150, 1);"
        "INSERT INTO OVEX_SPECIAL_CASES (MASK_ID, MASK_STEP, OVEX,"
        " ADJUST_FACT, ES_LAT_MIN, ES_LAT_MAX) VALUES (75, 1, 3, 0.5,"
        " 0, 90);"
        "INSERT INTO RF_SERVICE_CLASS VALUES ('FSS', 'EC', NULL, NULL);");
    const LimitsDatabase failing("CREATE TABLE Other (Id INTEGER);");
    const LimitsDatabase* const databases[] = {&answering, &failing, nullptr};
    struct Request {
        const char* name;
        std::function<stOvexStatus(Ovex_LimitsReadOnlyRequests&)> run;
    } const requests[] = {
        {"extraction",
         [](Ovex_LimitsReadOnlyRequests& facade) {
             stOvexExams* exams = nullptr;
             int count = 0;
             const stOvexStatus status = facade.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"),
                                                               11000, 0, 20240115, &exams, &count);
             const bool handedBack = exams != nullptr;
             facade.EmptyStOvexExams(exams, count);
             // A failure that hands back an array counts as an answer.
             return handedBack ? OVEX_OK : status;
         }},
        {"latitude",
         [](Ovex_LimitsReadOnlyRequests& facade) {
             double limit = 0;
             return facade.CalulationOvexLimitByLatitude(45.0, limit);
         }},
        {"service",
         [](Ovex_LimitsReadOnlyRequests& facade) {
             stOvexStnCls stationClass = {{'E', 'C', '\0'}};
             stOvexServCode code = {};
             return facade.GetServiceCodeFromClassOfStation(stationClass, code);
         }},
        // Last, since it changes what the facade has open.
        {"open",
         [&answering](Ovex_LimitsReadOnlyRequests& facade) {
             return facade.openConnectionToOvexLimitsDb(answering.Path().c_str());
         }},
    };
    for (const LimitsDatabase* database : databases) {
        Ovex_LimitsReadOnlyRequests facade;
        if (database != nullptr) {
            ASSERT_EQ(facade.openConnectionToOvexLimitsDb(database->Path().c_str()), OVEX_OK);
        }
        const char* const state = database == &answering ? "answering"
                                  : database == &failing ? "failing"
                                                         : "closed";
        for (const Request& request : requests) {
            bool ranThrough = false;
            for (long failAt = 1; !ranThrough; ++failAt) {
                allocationsUntilFailure = failAt;
                bool escaped = false;
                stOvexStatus status = OVEX_OK;
                try {
                    status = request.run(facade);
                } catch (...) {
                    escaped = true;
                }
                ranThrough = allocationsUntilFailure > 0;
                allocationsUntilFailure = 0;
                EXPECT_FALSE(escaped) << state << " " << request.name << ", allocation " << failAt;
                if (!ranThrough) {
                    EXPECT_EQ(status, OVEX_ERROR)
                        << state << " " << request.name << ", allocation " << failAt;
                }
            }
        }
    }
}

}  // namespace
