// Eight threads, each with a facade of its own on the same database file, run
// 10,000 requests each; every answer equals the one a single thread gets. At
// the same time every thread reports failures, which must arrive whole.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "facade_session.h"
#include "recorded_events.h"
#include "reliability_support.h"

namespace {

constexpr int kThreads = 8;
// Must stay a multiple of kRequestsPerRound, as the integer division drops a remainder: 10000 / 4
// gives 2500 rounds per thread.
constexpr int kRequestsPerThread = 10000;
constexpr int kRequestsPerRound = 4;  // RunRequests makes the four requests once
// At most one failure is provoked per round, so a value above the 2500 rounds would leave the
// event count at the end short.
constexpr int kFailuresPerThread = 200;

TEST(Concurrency, FacadesOnOneFileInEightThreadsAnswerAsOneThreadDoes) {
    ASSERT_TRUE(recorded_events::Install()) << recorded_events::LibraryPath();
    const std::string path = reliability::SampleDatabase();

    reliability::SessionResult expected;
    {
        Ovex_LimitsReadOnlyRequests facade;
        expected.open = facade.openConnectionToOvexLimitsDb(path.c_str());
        ASSERT_EQ(expected.open, OVEX_OK) << path;
        reliability::RunRequests(facade, expected);
    }
    ASSERT_TRUE(expected.fault.empty()) << expected.fault;
    ASSERT_EQ(expected.extract, OVEX_OK) << "the sample request should find masks";
    ASSERT_GT(expected.steps, 0);
    // Drops whatever the single-threaded pass recorded, so that the final count covers the threads
    // alone.
    recorded_events::Clear();

    std::atomic<bool> go{false};
    // One slot per thread, sized before any thread starts: each thread writes only its own
    // element, and the main thread reads them after the joins, so no lock is needed.
    std::vector<std::string> mismatches(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; everything else is shared
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            Ovex_LimitsReadOnlyRequests facade;
            Ovex_LimitsReadOnlyRequests closed;  // never opened: every request fails
            while (!go) std::this_thread::yield();
            reliability::SessionResult opened;
            opened.open = facade.openConnectionToOvexLimitsDb(path.c_str());
            for (int round = 0; round < kRequestsPerThread / kRequestsPerRound; ++round) {
                reliability::SessionResult result;
                // RunRequests does not set open, yet the comparison includes it; left at its
                // default of 99, every round would differ from expected. close stays 99 on both
                // sides.
                result.open = opened.open;
                reliability::RunRequests(facade, result);
                if (!(result == expected) && mismatches[t].empty()) {
                    mismatches[t] = "round " + std::to_string(round) + ": extract " +
                                    std::to_string(result.extract) + ", " +
                                    std::to_string(result.masks) + " masks, " + result.fault;
                }
                // The first 200 rounds alternate a failing call with the good requests, so reports
                // are made while other threads are querying.
                if (round < kFailuresPerThread) {
                    double limit = 0;
                    closed.CalulationOvexLimitByLatitude(60.0, limit);
                }
            }
            facade.closeConnectionToOvexLimitsDb();
        });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(mismatches[t].empty()) << "thread " << t << ": " << mismatches[t];
    }
    const std::vector<recorded_events::Event> events = recorded_events::All();
    // 8 threads times 200 failures make 1600 events. A lost report lowers the count, and a failure
    // on one of the opened facades raises it.
    EXPECT_EQ(events.size(), static_cast<std::size_t>(kThreads * kFailuresPerThread));
    for (const recorded_events::Event& event : events) {
        ASSERT_EQ(event.message, "No connection to database");
        ASSERT_EQ(event.type, 1);
        ASSERT_EQ(event.status, -1);
        ASSERT_NE(event.sourceFile.find("ovex_limitsreadonlyrequests"), std::string::npos)
            << event.sourceFile;
    }
}

}  // namespace
