// What the event forwarding hands to an event-handler library, seen through the
// recording library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "recorded_events.h"
#include "s_eventforwarding.h"
#include "s_eventmanager.h"

namespace {

// Sends events through the forwarding functions and the event manager, then checks what a
// recording event-handler library received. The fixture installs that library and clears its
// record before each test; a test that loops over cases either clears again for each case or lets
// the events pile up and matches them by index. The record is read back only after the sending is
// done, which in the threaded test means after the joins.
class EventForwarding : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(recorded_events::Install()) << recorded_events::LibraryPath();
        recorded_events::Clear();
    }
};

// A text whose every cut shows where it was cut: "0123456789012...".
std::string Digits(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        // The digit repeats every ten characters, so Digits(12) is "012345678901" and a text cut
        // to 1199 characters ends in '8', the digit of index 1198.
        text += static_cast<char>('0' + i % 10);
    }
    return text;
}

TEST_F(EventForwarding, LoadsTheLibraryFoundByNameAndKeepsIt) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this loads
    // nothing. The handle is the same for each opening of one library, which lets the pointers be
    // compared below; it also adds a reference, which the dlclose gives back.
    void* recording = dlopen(recorded_events::LibraryPath(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(LoadEventHandlerLibrary(), recording);
    EXPECT_EQ(LoadEventHandlerLibrary(), recording);
    dlclose(recording);
}

TEST_F(EventForwarding, ReportSendsTypeAndStatusByTheWarningFlag) {
    struct Case {
        bool isWarning;
        std::int32_t type;
        std::int32_t status;
    };
    static const Case cases[] = {{false, EVENT_TYPE_ERROR, -1}, {true, EVENT_TYPE_WARNING, 1}};
    S_EventManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isWarning ? "warning" : "error");
        recorded_events::Clear();
        manager.ReportException(S_SpaceException("/src/s_dbconnection.cpp", 417,
                                                 "Cannot open the database file", c.isWarning));
        const auto events = recorded_events::All();
        // Fatal, because events[0] does not exist when nothing arrived.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, c.type);
        EXPECT_EQ(events[0].status, c.status);
        EXPECT_EQ(events[0].message, "Cannot open the database file");
        EXPECT_EQ(events[0].sourceFile, "/src/s_dbconnection.cpp");
        EXPECT_EQ(events[0].line, 417);
    }
}

TEST_F(EventForwarding, NullTextsArriveEmptyAndModuleNameStaysEmptyWhenRegisteredLate) {
    struct Case {
        const char* sourceFile;
        const char* message;
    };
    static const Case cases[] = {{nullptr, "text"}, {"file.cpp", nullptr}, {nullptr, nullptr}};
    for (const Case& c : cases) {
        // The record is not cleared between the cases, so event i belongs to case i.
        ForwardEvent(EVENT_TYPE_ERROR, c.sourceFile, 9, -1, c.message);
        // Registered after the first report: too late to be taken up.
        SetEventSourceModule(os::GetModuleOfAddress(reinterpret_cast<const void*>(&Digits)));
    }
    const auto events = recorded_events::All();
    ASSERT_EQ(events.size(), 3u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].sourceFile, cases[i].sourceFile ? cases[i].sourceFile : "");
        EXPECT_EQ(events[i].message, cases[i].message ? cases[i].message : "");
        // The second and third events were sent after SetEventSourceModule, so an empty name there
        // shows that the late registration changed nothing.
        EXPECT_EQ(events[i].moduleName, "");
        EXPECT_EQ(events[i].line, 9);
    }
}

TEST_F(EventForwarding, FormattedMessageIsCutAt1199Characters) {
    struct Case {
        std::size_t length;
        std::size_t sent;
    };
    // Either side of the first buffer (599 characters) and of the second (1199).
    static const Case cases[] = {{0, 0},       {598, 598},   {599, 599},   {600, 600},
                                 {1198, 1198}, {1199, 1199}, {1200, 1199}, {5000, 1199}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        recorded_events::Clear();
        const std::string text = Digits(c.length);
        ForwardFormattedEvent(EVENT_TYPE_WARNING, "fmt.cpp", 3, 1, "%s", text.c_str());
        const auto events = recorded_events::All();
        ASSERT_EQ(events.size(), 1u);
        // For length 1200 the expected text is the first 1199 characters; up to 1199 it is the
        // whole text.
        EXPECT_EQ(events[0].message, text.substr(0, c.sent));
        EXPECT_EQ(events[0].type, EVENT_TYPE_WARNING);
        EXPECT_EQ(events[0].status, 1);
        EXPECT_EQ(events[0].sourceFile, "fmt.cpp");
        EXPECT_EQ(events[0].line, 3);
    }
}

TEST_F(EventForwarding, FormatIsEvaluatedOnlyForHandledTypes) {
    recorded_events::SetHandled(EVENT_TYPE_WARNING, false);
    // A character count is never negative, so -1 can remain only if the format was not evaluated.
    int written = -1;
    // %n stores the number of characters formatted so far: proof of evaluation.
    ForwardFormattedEvent(EVENT_TYPE_WARNING, "f.cpp", 1, 1, "mask %d%n", 75, &written);
    EXPECT_EQ(written, -1);
    EXPECT_EQ(recorded_events::Count(), 0u);

    ForwardFormattedEvent(EVENT_TYPE_ERROR, "f.cpp", 2, -1, "mask %d%n", 75, &written);
    // "mask " is five characters and "75" two.
    EXPECT_EQ(written, 7);
    const auto events = recorded_events::All();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, "mask 75");
    EXPECT_EQ(events[0].type, EVENT_TYPE_ERROR);
    // One query for each of the two calls, the refused one included.
    EXPECT_EQ(recorded_events::IsHandledCalls(), 2);
}

TEST_F(EventForwarding, ReportsFromEightThreadsArriveWholeAndComplete) {
    constexpr int kThreads = 8;
    constexpr int kReportsPerThread = 2000;
    S_EventManager manager;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The manager is shared by reference and outlives the threads, which are joined below; t
        // is copied because the loop goes on changing it.
        threads.emplace_back([&manager, t] {
            const std::string file = "thread" + std::to_string(t) + ".cpp";
            for (int i = 0; i < kReportsPerThread; ++i) {
                manager.ReportException(S_SpaceException(
                    file, t * kReportsPerThread + i, file + " report " + std::to_string(i), t % 2));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    const auto events = recorded_events::All();
    ASSERT_EQ(events.size(), static_cast<std::size_t>(kThreads * kReportsPerThread));
    std::set<std::int32_t> lines;
    for (const auto& event : events) {
        const int t = event.line / kReportsPerThread;
        const int i = event.line % kReportsPerThread;
        const std::string file = "thread" + std::to_string(t) + ".cpp";
        ASSERT_EQ(event.sourceFile, file) << event.line;
        ASSERT_EQ(event.message, file + " report " + std::to_string(i)) << event.line;
        ASSERT_EQ(event.type, t % 2 ? EVENT_TYPE_WARNING : EVENT_TYPE_ERROR) << event.line;
        ASSERT_EQ(event.status, t % 2 ? 1 : -1) << event.line;
        lines.insert(event.line);
    }
    // Equal sizes mean that no line number came twice, so a duplicate cannot stand in for a lost
    // report in the total.
    EXPECT_EQ(lines.size(), events.size());
}

}  // namespace
