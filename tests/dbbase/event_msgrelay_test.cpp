// The project's own event-handler library: its lines, its log file and its
// level, and events from several threads through the whole reporting path.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "msgrelay.h"
#include "s_eventforwarding.h"
#include "s_eventmanager.h"

namespace {

// Loads the relay library, calls it through the entry points found with dlsym, and compares the
// text it writes. The fixture gives each test an empty temporary file and names it in
// MSGRELAY_LOG; tests then change that variable and MSGRELAY_LEVEL while the library stays loaded,
// and expect the next call to follow. Output to standard error is caught by pointing its
// descriptor at the same file, so Log() serves for both. The last test mixes direct calls with
// reports through the event manager, from several threads.
class MsgRelay : public ::testing::Test {
  protected:
    void SetUp() override {
        relay_ = dlopen(MSGRELAY_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(relay_, nullptr) << dlerror();
        send_ = reinterpret_cast<MRL_SendEventFunction>(dlsym(relay_, MRL_SEND_EVENT_NAME));
        isHandled_ = reinterpret_cast<MRL_IsHandledFunction>(dlsym(relay_, MRL_IS_HANDLED_NAME));
        ASSERT_NE(send_, nullptr);
        ASSERT_NE(isHandled_, nullptr);
        // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char logTemplate[] = "/tmp/msgrelay_test_XXXXXX";
        const int fd = mkstemp(logTemplate);
        ASSERT_GE(fd, 0);
        // Only the name is needed from here on; the file stays, empty, to be opened by path.
        close(fd);
        logPath_ = logTemplate;
        setenv("MSGRELAY_LOG", logPath_.c_str(), 1);
        // A level inherited from the environment could otherwise hide events from the tests that
        // set none.
        unsetenv("MSGRELAY_LEVEL");
    }
    void TearDown() override {
        unsetenv("MSGRELAY_LOG");
        unsetenv("MSGRELAY_LEVEL");
        // TearDown also runs when an assertion stopped SetUp halfway, so the path may still be
        // empty and the handle null.
        if (!logPath_.empty()) {
            unlink(logPath_.c_str());
        }
        if (relay_ != nullptr) {
            dlclose(relay_);
        }
    }
    std::string Log() const {
        std::ifstream in(logPath_);
        std::stringstream text;
        // An empty file inserts nothing and sets the fail bit of text, but str() still returns the
        // empty string.
        text << in.rdbuf();
        return text.str();
    }

    void* relay_ = nullptr;
    MRL_SendEventFunction send_ = nullptr;
    MRL_IsHandledFunction isHandled_ = nullptr;
    std::string logPath_;
};

TEST_F(MsgRelay, WritesOneLinePerEvent) {
    struct Case {
        std::int32_t type;
        stEventRecord record;
        const char* line;
    };
    // The status and the module name appear in none of the lines. The newline and the tab each
    // become one space, a negative line number is printed as it is, and null texts count as empty,
    // which leaves the two spaces after "error:" in the last case.
    static const Case cases[] = {
        {EVENT_TYPE_ERROR,
         {-1, "Cannot open the database", "", "/src/conn.cpp", 42},
         "error: Cannot open the database (/src/conn.cpp:42)\n"},
        {EVENT_TYPE_WARNING,
         {1, "careful", "/lib/mod.so", "w.cpp", 7},
         "warning: careful (w.cpp:7)\n"},
        {EVENT_TYPE_ERROR,
         {-1, "two\nlines\tand a tab", "", "x.cpp", -3},
         "error: two lines and a tab (x.cpp:-3)\n"},
        {EVENT_TYPE_ERROR, {-1, nullptr, nullptr, nullptr, 0}, "error:  (:0)\n"},
    };
    std::string expected;
    for (const Case& c : cases) {
        EXPECT_EQ(send_(c.type, &c.record), 1) << c.line;
        expected += c.line;
    }
    // The file is not emptied between the events, so this also checks that each line is appended
    // after the earlier ones.
    EXPECT_EQ(Log(), expected);
}

TEST_F(MsgRelay, LevelChoosesTheEventTypesTaken) {
    struct Case {
        const char* level;  // null: unset
        bool takesErrors;
        bool takesWarnings;
    };
    static const Case cases[] = {{nullptr, true, true},
                                 {"warning", true, true},
                                 {"error", true, false},
                                 {"none", false, false}};
    const stEventRecord record = {-1, "m", "", "f.cpp", 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level ? c.level : "(unset)");
        if (c.level != nullptr) {
            setenv("MSGRELAY_LEVEL", c.level, 1);
        } else {
            unsetenv("MSGRELAY_LEVEL");
        }
        EXPECT_EQ(isHandled_(EVENT_TYPE_ERROR) != 0, c.takesErrors);
        EXPECT_EQ(isHandled_(EVENT_TYPE_WARNING) != 0, c.takesWarnings);
        ASSERT_EQ(truncate(logPath_.c_str(), 0), 0);
        // Both events are sent whatever isHandled_ answered, so send_ has to apply the level by
        // itself. At level "error" only the first one leaves a line.
        send_(EVENT_TYPE_ERROR, &record);
        send_(EVENT_TYPE_WARNING, &record);
        EXPECT_EQ(Log(), std::string(c.takesErrors ? "error: m (f.cpp:1)\n" : "") +
                             (c.takesWarnings ? "warning: m (f.cpp:1)\n" : ""));
    }
}

TEST_F(MsgRelay, WritesToStandardErrorWithoutALogFile) {
    unsetenv("MSGRELAY_LOG");
    // Keeps a second descriptor on the real standard error, from which it is restored after the
    // send.
    const int savedStderr = dup(STDERR_FILENO);
    // No O_CREAT is needed, as SetUp has already made the file.
    const int logFd = open(logPath_.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(logFd, 0);
    dup2(logFd, STDERR_FILENO);
    const stEventRecord record = {-1, "to stderr", "", "e.cpp", 5};
    send_(EVENT_TYPE_ERROR, &record);
    // Restored before the check, so that nothing printed later lands in the log file.
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    close(logFd);
    EXPECT_EQ(Log(), "error: to stderr (e.cpp:5)\n");
}

TEST_F(MsgRelay, ALogThatCannotBeOpenedLeavesTheEventOnStandardError) {
    // The folder is missing, so opening the log fails with the "No such file or directory"
    // expected below.
    setenv("MSGRELAY_LOG", "/nonexistent-folder/events.log", 1);
    const int savedStderr = dup(STDERR_FILENO);
    const int logFd = open(logPath_.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(logFd, 0);
    dup2(logFd, STDERR_FILENO);
    const stEventRecord record = {-1, "kept", "", "e.cpp", 7};
    const std::int32_t sent = send_(EVENT_TYPE_ERROR, &record);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    close(logFd);
    // The event still counts as taken although its log file could not be opened.
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(
        Log(),
        "msgrelay: cannot open MSGRELAY_LOG '/nonexistent-folder/events.log': No such file or "
        "directory\nerror: kept (e.cpp:7)\n");
}

// What the observer below saw, and what it answers.
std::vector<std::string> observedMessages;
std::int32_t observerAnswer = 1;

// The observer's signature has no room for a context pointer, so its answer and its findings go
// through the two variables above. The message must not be null, since it is appended to a
// std::string.
std::int32_t RecordingObserver(std::int32_t eventType, const stEventRecord* record) {
    observedMessages.push_back(std::to_string(eventType) + ":" + record->message);
    return observerAnswer;
}

TEST_F(MsgRelay, ObserverSeesEveryEventAndKeepsWhatItTakesOffStandardError) {
    struct Case {
        const char* level;  // MSGRELAY_LEVEL
        bool logFile;       // MSGRELAY_LOG names the log file; else standard error
        std::int32_t answer;
        bool lineWritten;  // to the log file or to standard error
    };
    static const Case cases[] = {
        {"warning", false, 1, false},  // taken by the host: standard error stays quiet
        {"warning", false, 0, true},   // not taken: written as without an observer
        {"warning", true, 1, true},    // a log file gets every line all the same
        {"none", false, 1, false},     // the level does not hide events from the observer
        {"none", true, 0, false},
    };
    auto setObserver =
        reinterpret_cast<MRL_SetEventObserverFunction>(dlsym(relay_, MRL_SET_EVENT_OBSERVER_NAME));
    ASSERT_NE(setObserver, nullptr);
    const int savedStderr = dup(STDERR_FILENO);
    const stEventRecord record = {-1, "seen", "", "o.cpp", 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + (c.logFile ? " log file" : " stderr") + " answer " +
                     std::to_string(c.answer));
        setenv("MSGRELAY_LEVEL", c.level, 1);
        if (c.logFile) {
            setenv("MSGRELAY_LOG", logPath_.c_str(), 1);
        } else {
            unsetenv("MSGRELAY_LOG");
        }
        ASSERT_EQ(truncate(logPath_.c_str(), 0), 0);
        // In the log file cases standard error and MSGRELAY_LOG lead to the same file, so a line
        // sent to both would show up twice and fail the comparison. O_APPEND makes writes through
        // this descriptor go to the end instead of over what is there.
        const int logFd = open(logPath_.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(logFd, 0);
        dup2(logFd, STDERR_FILENO);
        observedMessages.clear();
        observerAnswer = c.answer;
        setObserver(RecordingObserver);
        // Holds for the "none" cases too: while an observer is set, the event counts as handled
        // whatever the level.
        EXPECT_NE(isHandled_(EVENT_TYPE_ERROR), 0);
        send_(EVENT_TYPE_ERROR, &record);
        // Taken out again in each case, so that the check after the loop runs without an observer.
        setObserver(nullptr);
        dup2(savedStderr, STDERR_FILENO);
        close(logFd);
        EXPECT_EQ(observedMessages, std::vector<std::string>{"1:seen"});
        // In the last case the observer declines the event, but level "none" still keeps it out of
        // the log file.
        EXPECT_EQ(Log(), c.lineWritten ? "error: seen (o.cpp:3)\n" : "");
    }
    close(savedStderr);
    setenv("MSGRELAY_LEVEL", "none", 1);
    EXPECT_EQ(isHandled_(EVENT_TYPE_ERROR), 0) << "without an observer the level rules again";
}

TEST_F(MsgRelay, EventsFromEightThreadsAreLoggedWholeLineByLine) {
    // The loader now finds the relay by name, whatever the search path says.
    ASSERT_EQ(LoadEventHandlerLibrary(), relay_);
    constexpr int kThreads = 8;
    constexpr int kReportsPerThread = 500;
    const std::string padding(200, 'p');  // long lines make a torn write likelier to show
    S_EventManager manager;
    // Even threads report through the event manager, which sends one event at
    // a time; odd threads call the relay directly, all at once, so that only
    // its own whole-line writes keep their lines apart.
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Only t is copied, because the loop changes it; the rest is shared by reference and lives
        // until the joins are done.
        threads.emplace_back([&, t] {
            const std::string file = "t" + std::to_string(t) + ".cpp";
            for (int i = 0; i < kReportsPerThread; ++i) {
                const std::string message =
                    "event " + std::to_string(t) + "/" + std::to_string(i) + " " + padding;
                if (t % 2 == 0) {
                    manager.ReportException(S_SpaceException(file, i, message, false));
                } else {
                    // The record only points at the texts of message and file, which both outlive
                    // the call.
                    const stEventRecord record = {-1, message.c_str(), "", file.c_str(), i};
                    send_(EVENT_TYPE_ERROR, &record);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    std::istringstream log(Log());
    // The threads interleave in no fixed order, so the lines are compared as a set.
    std::set<std::string> lines;
    std::string line;
    while (std::getline(log, line)) {
        lines.insert(line);
    }
    // 8 * 500 gives 4000 different lines. As the loops below find 4000 different expected lines
    // among them, no room is left for a torn or merged one.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kReportsPerThread));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kReportsPerThread; ++i) {
            // Report 12 of thread 3 reads "error: event 3/12 ", then the padding, then "
            // (t3.cpp:12)".
            const std::string expected = "error: event " + std::to_string(t) + "/" +
                                         std::to_string(i) + " " + padding + " (t" +
                                         std::to_string(t) + ".cpp:" + std::to_string(i) + ")";
            ASSERT_EQ(lines.count(expected), 1u) << expected;
        }
    }
}

}  // namespace
