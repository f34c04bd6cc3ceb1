// Many sessions in one process: 10,000 open/request/close cycles on the sample
// database, and a few hundred on a Jet file, leave memory, descriptors and
// processes where they were. (Under AddressSanitizer, LeakSanitizer checks the
// allocations at exit and the resident size says nothing, so it is not compared.)
#include <gtest/gtest.h>

#include <string>

#include "facade_session.h"
#include "reliability_support.h"

namespace {

void RunCycles(const std::string& path, int cycles, const reliability::SessionResult& expected) {
    for (int i = 0; i < cycles; ++i) {
        const reliability::SessionResult result = reliability::RunSession(path);
        if (!(result == expected)) {
            FAIL() << "cycle " << i << " answered otherwise: extract " << result.extract
                   << ", open " << result.open << ", " << result.fault;
        }
    }
}

TEST(Leaks, TenThousandSessionsOnTheSampleDatabaseKeepMemoryAndDescriptors) {
    const std::string path = reliability::SampleDatabase();
    const reliability::SessionResult expected = reliability::RunSession(path);
    ASSERT_EQ(expected.open, OVEX_OK);
    ASSERT_EQ(expected.extract, OVEX_OK);
    ASSERT_TRUE(expected.fault.empty()) << expected.fault;

    // Warm up first: caches and the allocator's pools reach their size.
    RunCycles(path, 1000, expected);
    const long residentBefore = reliability::ResidentKiB();
    const int descriptorsBefore = reliability::OpenDescriptors();
    RunCycles(path, 9000, expected);
    EXPECT_EQ(reliability::OpenDescriptors(), descriptorsBefore);
    if (reliability::kResidentSizeMeaningful) {
        // A leak of even 100 bytes per session would show as about 900 KiB.
        EXPECT_LT(reliability::ResidentKiB() - residentBefore, 512)
            << "resident size before " << residentBefore << " KiB";
    }
}

// A file read by a reader process: sessions on it leave no reader, no
// descriptor and no memory behind.
TEST(Leaks, ReaderSessionsLeaveNoReaderProcessOrDescriptor) {
    for (const std::string& path : {reliability::JetFixture("DateTestDatabase.mdb"),
                                    reliability::MdfFixture("aspnetdb-c29m.mdf")}) {
        SCOPED_TRACE(path);
        const reliability::SessionResult expected = reliability::RunSession(path);
        ASSERT_EQ(expected.open, OVEX_OK) << path;
        RunCycles(path, 20, expected);
        const int descriptorsBefore = reliability::OpenDescriptors();
        const int childrenBefore = reliability::ChildProcesses();
        const long residentBefore = reliability::ResidentKiB();
        RunCycles(path, 300, expected);
        EXPECT_EQ(reliability::OpenDescriptors(), descriptorsBefore);
        EXPECT_EQ(reliability::ChildProcesses(), childrenBefore);
        if (reliability::kResidentSizeMeaningful) {
            EXPECT_LT(reliability::ResidentKiB() - residentBefore, 512);
        }
    }
}

}  // namespace
