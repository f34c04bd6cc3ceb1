// Loading the shared library runs nothing of ours: no thread is started, no
// file is opened, and the event-handler library stays unloaded until a
// failure is reported.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

int CountEntries(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

std::string Maps() {
    std::ifstream in("/proc/self/maps");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LibraryLoad, RunsNothingOfOurs) {
    ASSERT_EQ(Maps().find("libMsgRelayLib"), std::string::npos);
    const int threads = CountEntries("/proc/self/task");
    const int files = CountEntries("/proc/self/fd");

    void* library = dlopen(OVEX_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();

    const std::string maps = Maps();
    EXPECT_NE(maps.find("libOvexLimitsDbAccessLib.so"), std::string::npos);
    EXPECT_EQ(maps.find("libMsgRelayLib"), std::string::npos) << "event-handler library loaded";
    EXPECT_EQ(CountEntries("/proc/self/task"), threads) << "a thread was started";
    EXPECT_EQ(CountEntries("/proc/self/fd"), files) << "a file was left open";
    // The facade is reachable by its exported name; the base layer is not.
    EXPECT_NE(dlsym(library, "_ZN27Ovex_LimitsReadOnlyRequestsC1Ev"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN20S_DatabaseConnectionD1Ev"), nullptr);
    dlclose(library);
}

}  // namespace
