// A process that starts without any event-handler library, and finds one later.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "os/os.h"
#include "recorded_events.h"
#include "s_eventforwarding.h"
#include "s_eventmanager.h"

namespace {

// The path of the running executable, or an empty string if readlink fails. readlink writes no
// terminating NUL, so the string is built from the returned length and never from the buffer
// alone.
std::string ThisProgram() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// The steps depend on their order: the reports must be made while no library can be found, and
// only then is the recording library installed. The last check shows that the failed first load is
// not remembered, since the same call now returns a library.
TEST(EventForwardingWithoutLibrary, ReportsGoNowhereUntilTheLibraryCanBeLoaded) {
    ASSERT_EQ(LoadEventHandlerLibrary(), nullptr)
        << "an event-handler library is on this process's search path";

    S_EventManager manager;
    manager.ReportException(S_SpaceException("a.cpp", 1, "lost", false));
    int written = -1;
    // Formatting "%n" would store a character count in written, here 5 for "lost ", so a value
    // still at -1 proves that the format text was never processed.
    ForwardFormattedEvent(EVENT_TYPE_ERROR, "a.cpp", 2, -1, "lost %n", &written);
    EXPECT_EQ(written, -1) << "formatted although nobody listens";

    // Reports so far never found the library, so this still counts.
    const os::HMODULE program = os::GetModuleOfAddress(reinterpret_cast<const void*>(&ThisProgram));
    ASSERT_NE(program, nullptr);
    SetEventSourceModule(program);

    ASSERT_TRUE(recorded_events::Install()) << recorded_events::LibraryPath();
    manager.ReportException(S_SpaceException("b.cpp", 3, "heard", false));
    const auto events = recorded_events::All();
    // A count of one also shows that the two earlier reports were dropped, not held back and
    // delivered once the library appeared.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, "heard");
    EXPECT_EQ(events[0].moduleName, ThisProgram());
    EXPECT_NE(LoadEventHandlerLibrary(), nullptr);
}

TEST(ModuleFileName, IsCutToTheBufferAndNulTerminated) {
    const std::string program = ThisProgram();
    ASSERT_GT(program.size(), 8u);
    const os::HMODULE module = os::GetModuleOfAddress(reinterpret_cast<const void*>(&ThisProgram));
    struct Case {
        os::DWORD size;
        std::size_t copied;
    };
    // The count excludes the NUL: size 8 leaves room for 7 characters, size 1 for the NUL alone,
    // and size 0 for nothing at all.
    const Case cases[] = {
        {0, 0}, {1, 0}, {8, 7}, {256, program.size() < 255 ? program.size() : 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Larger than the biggest size tried, 256, so buffer[c.size] is always a valid guard byte
        // just past the part the call may write.
        char buffer[300];
        std::fill(std::begin(buffer), std::end(buffer), 'x');
        EXPECT_EQ(os::GetModuleFileNameA(module, buffer, c.size), c.copied);
        if (c.size > 0) {
            EXPECT_EQ(std::string(buffer), program.substr(0, c.copied));
        }
        EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer";
    }
    char buffer[PATH_MAX];
    // A null module stands for the program itself.
    EXPECT_EQ(os::GetModuleFileNameA(nullptr, buffer, sizeof buffer), program.size());
    EXPECT_EQ(std::string(buffer), program);
}

TEST(ModuleOfAddress, FindsTheSharedLibraryHoldingTheAddress) {
    // dlopen lives in the C library, a shared library already in the process.
    const void* address = reinterpret_cast<const void*>(&dlopen);
    Dl_info info;
    ASSERT_NE(dladdr(address, &info), 0);
    const os::HMODULE module = os::GetModuleOfAddress(address);
    ASSERT_NE(module, nullptr);
    // RTLD_NOLOAD loads nothing and only yields the handle of a library already in the process, so
    // equal pointers mean the same library.
    EXPECT_EQ(module, dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD));
    char path[PATH_MAX];
    ASSERT_GT(os::GetModuleFileNameA(module, path, sizeof path), 0u);
    EXPECT_EQ(std::string(path), info.dli_fname);
    EXPECT_NE(os::GetProcAddress(module, "dlopen"), nullptr);
    EXPECT_EQ(os::GetProcAddress(module, "no_such_entry_point"), nullptr);
    EXPECT_EQ(os::GetModuleOfAddress(nullptr), nullptr);
}

}  // namespace
