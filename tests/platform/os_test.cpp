// The process user's account name and path extensions.
#include "os/os.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The extension starts at the last dot after the last separator, so a dot in a directory name does
// not count: "/data.d/limits" has none. A leading dot does count, which makes all of ".bashrc" its
// extension, and a trailing dot is an extension of its own.
TEST(PathFindExtension, PointsAtTheLastDotOfTheLastComponent) {
    struct Case {
        const char* path;
        const char* extension;
    };
    static const Case kCases[] = {
        {"/data/limits.mdb", ".mdb"},
        {"D:\\Data\\LIMITS.MDB", ".MDB"},
        {"limits.mdb.bak", ".bak"},
        {"/data.d/limits", ""},
        {"noext", ""},
        {".bashrc", ".bashrc"},
        {"/home/u/.bashrc", ".bashrc"},
        {"trailing.", "."},
        {"/dir.x/", ""},
        {"", ""},
    };
    for (const Case& c : kCases) {
        const char* found = os::PathFindExtensionA(c.path);
        ASSERT_NE(found, nullptr) << c.path;
        EXPECT_STREQ(found, c.extension) << c.path;
        // The result points into the given text, at its NUL when there is no extension.
        EXPECT_EQ(found, c.path + std::strlen(c.path) - std::strlen(c.extension)) << c.path;
    }
}

// Looks up the effective user rather than the real one, then USER, then LOGNAME. Where these
// sources differ, the order decides the result, so it has to agree with the order GetUserNameA
// follows. An empty result makes the test skip.
std::string ExpectedUserName() {
    if (const passwd* entry = getpwuid(geteuid())) return entry->pw_name;
    if (const char* user = std::getenv("USER")) return user;
    if (const char* logname = std::getenv("LOGNAME")) return logname;
    return "";
}

TEST(GetUserName, CopiesTheNameOrReportsTheSizeNeeded) {
    const std::string expected = ExpectedUserName();
    if (expected.empty()) GTEST_SKIP() << "no account name available here";
    char buffer[1024];
    os::DWORD size = sizeof buffer;
    ASSERT_TRUE(os::GetUserNameA(buffer, &size));
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(size, expected.size() + 1);

    char small[1];
    // One byte has room for the NUL alone, and the name is known not to be empty here, so the call
    // must fail and replace the size with the one needed.
    os::DWORD smallSize = sizeof small;
    EXPECT_FALSE(os::GetUserNameA(small, &smallSize));
    EXPECT_EQ(smallSize, expected.size() + 1);
}

}  // namespace
