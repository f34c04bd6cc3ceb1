// A host that has used up its descriptors: an open then fails, and the report
// of it still arrives and names the cause. The event-handler library is found
// on this program's run path, as a host's would be, rather than loaded by the
// test beforehand.
#include <gtest/gtest.h>

#include <string>

#include "ovex_limitsreadonlyrequests.h"
#include "recorded_events.h"
#include "scarce_descriptors.h"
#include "sqlite_fixture.h"

namespace {

TEST(ScarceDescriptors, AnOpenThatFindsNoDescriptorIsReportedWithItsCause) {
    if (!ovextest::kDescriptorsCanRunOut)
        GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own";
    ovextest::TempDir dir;
    const std::string sqlite = dir.File("limits.sqlite");
    ovextest::WriteSqliteFile(sqlite, "CREATE TABLE RF_OVEX_MASK (MASK_ID INTEGER);");
    const std::string jet = std::string(OVEX_TEST_DATA_DIR) + "/jet/nwind.mdb";

    Ovex_LimitsReadOnlyRequests facade;  // made while descriptors were plenty
    for (const std::string& path : {sqlite, jet}) {
        SCOPED_TRACE(path);
        stOvexStatus status = OVEX_OK;
        {
            const ovextest::ScarceDescriptors scarce(0);
            status = facade.openConnectionToOvexLimitsDb(path.c_str());
        }
        EXPECT_EQ(status, OVEX_ERROR);
    }

    ASSERT_TRUE(recorded_events::Install()) << recorded_events::LibraryPath();
    const auto events = recorded_events::All();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].message.find("'" + sqlite + "': Too many open files"), std::string::npos)
        << events[0].message;
    EXPECT_NE(events[1].message.find("'" + jet + "': Too many open files"), std::string::npos)
        << events[1].message;
}

}  // namespace
