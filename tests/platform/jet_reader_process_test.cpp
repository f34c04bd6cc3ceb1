// The reader process boundary: whatever the reader does, the host gets a
// ReaderError in bounded time and keeps running. Stand-in readers (small shell
// scripts) play the failures libmdb shows on damaged files.
#include "ado/jet/jet_reader_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "ado/jet/jet_wire.h"
#include "sqlite_fixture.h"

namespace {

using ado::jet::ReaderError;
using ado::jet::ReaderLimits;
using ado::jet::ReaderProcess;

std::string WriteScript(const ovextest::TempDir& dir, const std::string& name,
                        const std::string& body) {
    std::string path = dir.File(name);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
}

struct FailureCase {
    const char* name;
    const char* script;
    const char* expected;  // part of the error text
};

const FailureCase kFailures[] = {
    {"crash", "echo 'page 7 is not a data page' >&2; kill -SEGV $$", "signal 11"},
    {"crash keeps stderr", "echo 'page 7 is not a data page' >&2; kill -ABRT $$",
     "page 7 is not a data page"},
    {"exit", "exit 3", "exited with status 3"},
    {"hang", "exec sleep 60", "did not answer within 300 ms"},
    {"stderr flood then hang", "head -c 5000000 /dev/zero | tr '\\0' x >&2; exec sleep 60",
     "did not answer"},
    {"closes its channel", "exec 3>&-; exec sleep 60", "stopped answering"},
    {"garbage answer", "printf 'Zgarbage' >&3; exec sleep 60", "malformed answer"},
    {"answer cut short", "printf 'K\\377\\0\\0\\0abc' >&3", "exited with status 0"},
};

TEST(JetReaderProcess, FailuresBecomeErrorsInBoundedTime) {
    ovextest::TempDir dir;
    ReaderLimits limits;
    limits.requestTimeoutMs = 300;
    for (const auto& tc : kFailures) {
        SCOPED_TRACE(tc.name);
        std::string program = WriteScript(dir, "reader.sh", tc.script);
        auto start = std::chrono::steady_clock::now();
        {
            ReaderProcess reader(program, "/nonexistent.mdb", limits);
            try {
                reader.Request(ado::jet::wire::kListTables, {});
                ADD_FAILURE() << "no error";
            } catch (const ReaderError& e) {
                EXPECT_NE(std::string(e.what()).find(tc.expected), std::string::npos) << e.what();
                EXPECT_LT(std::string(e.what()).size(), 10000u);  // stderr is kept bounded
            }
            // Once gone, the reader stays gone and says so again.
            EXPECT_THROW(reader.Request(ado::jet::wire::kListTables, {}), ReaderError);
        }
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
        EXPECT_LT(ms, 3000) << tc.name;
    }
}

TEST(JetReaderProcess, MissingProgramIsReportedAsNotInstalled) {
    try {
        ReaderProcess reader("/nonexistent/ovex-mdb-reader", "/x.mdb", ReaderLimits{});
        reader.Request(ado::jet::wire::kListTables, {});
        FAIL() << "no error";
    } catch (const ReaderError& e) {
        // posix_spawn reports a program that cannot be run either at once or
        // as a reader that exits with 127.
        std::string what = e.what();
        EXPECT_TRUE(e.notInstalled() || what.find("127") != std::string::npos) << what;
    }
}

// Where the reader is looked for, in a folder laid out as an installation
// (inst/lib, inst/libexec, inst/bin) beside a build tree (build/).
struct SearchCase {
    const char* name;
    const char* override;
    const char* ownFile;   // relative to the folder
    bool installedReader;  // inst/libexec/ovex-mdb-reader exists
    const char* expected;  // relative to the folder, or as given when absolute
};

const SearchCase kSearches[] = {
    {"the environment wins", "/opt/other/reader", "inst/lib/libOvex.so", true, "/opt/other/reader"},
    {"installed library", "", "inst/lib/libOvex.so", true, "inst/libexec/ovex-mdb-reader"},
    {"installed program", "", "inst/bin/ovex-limits", true, "inst/libexec/ovex-mdb-reader"},
    {"installed library without its reader never uses the build tree's", "", "inst/lib/libOvex.so",
     false, "inst/libexec/ovex-mdb-reader"},
    {"installed program without its reader", "", "inst/bin/ovex-limits", false,
     "inst/libexec/ovex-mdb-reader"},
    {"library in the build tree", "", "build/limits/libOvex.so", false,
     "build/reader/ovex-mdb-reader"},
    {"test in the build tree", "", "build/tests/platform/some_test", false,
     "build/reader/ovex-mdb-reader"},
    {"a folder whose name begins like the build tree's is not inside it", "",
     "build-other/lib/libOvex.so", false, "build-other/libexec/ovex-mdb-reader"},
};

TEST(JetReaderProcess, ReaderProgramIsLookedForInstalledFirstAndInTheBuildTreeOnlyFromIt) {
    for (const auto& tc : kSearches) {
        SCOPED_TRACE(tc.name);
        ovextest::TempDir dir;
        const std::string root = dir.path().string() + "/";
        std::filesystem::create_directories(root + "inst/libexec");
        if (tc.installedReader) WriteScript(dir, "inst/libexec/ovex-mdb-reader", "exit 0");
        ado::jet::ReaderSearch search;
        search.override = tc.override;
        search.ownFile = root + tc.ownFile;
        search.libDir = "lib";
        search.libexecDir = "libexec";
        search.buildTree = root + "build";
        search.buildReader = root + "build/reader/ovex-mdb-reader";
        const std::string expected = tc.expected[0] == '/' ? tc.expected : root + tc.expected;
        EXPECT_EQ(ado::jet::FindReaderProgram(search), expected);
    }
}

TEST(JetReaderProcess, RealReaderRefusesAFileItCannotOpen) {
    ovextest::TempDir dir;
    std::string file = dir.File("empty.mdb");
    std::ofstream(file) << "";
    ReaderProcess reader(ado::jet::LocateReaderProgram(), file, ReaderLimits{});
    try {
        reader.Request(ado::jet::wire::kListTables, {});
        FAIL() << "no error";
    } catch (const ReaderError& e) {
        EXPECT_NE(std::string(e.what()).find("not a Jet database"), std::string::npos) << e.what();
    }
    // A failure answer leaves the reader running and answering.
    EXPECT_THROW(reader.Request(ado::jet::wire::kReadTable, std::string(4, '\0')), ReaderError);
}

TEST(JetReaderProcess, RealReaderUnderATinyMemoryLimitFailsCleanly) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitized reader runs without a memory limit";
#endif
    ReaderLimits limits;
    limits.memoryMiB = 1;  // below what the reader already holds: every allocation fails
    ReaderProcess reader(ado::jet::LocateReaderProgram(),
                         std::string(OVEX_TEST_DATA_DIR) + "/jet/nwind.mdb", limits);
    EXPECT_THROW(
        {
            reader.Request(ado::jet::wire::kListTables, {});
            reader.Request(ado::jet::wire::kReadTable, std::string("\xa7\x01\0\0", 4));
        },
        ReaderError);
}

}  // namespace
