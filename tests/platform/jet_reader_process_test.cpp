// The reader process boundary: whatever the reader does, the host gets a
// ReaderError in bounded time and keeps running. Stand-in readers (small shell
// scripts) play the failures libmdb shows on damaged files.
#include "ado/jet/jet_reader_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "ado/jet/jet_wire.h"
#include "scarce_descriptors.h"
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

using ado::jet::ReaderFailure;

struct FailureCase {
    const char* name;
    const char* script;
    const char* expected;  // part of the error text
    ReaderFailure failure;
};

// Only a reader that could not read the file (its crash, its nonsense) is
// kRefused; a reader that was killed, ran out of time or of memory is not.
const FailureCase kFailures[] = {
    {"crash", "echo 'page 7 is not a data page' >&2; kill -SEGV $$", "signal 11 (SIGSEGV)",
     ReaderFailure::kRefused},
    {"crash keeps stderr", "echo 'page 7 is not a data page' >&2; kill -ABRT $$",
     "page 7 is not a data page", ReaderFailure::kRefused},
    {"exit", "exit 3", "exited with status 3", ReaderFailure::kEnded},
    {"hang", "exec sleep 60", "did not answer within 300 ms", ReaderFailure::kTimedOut},
    {"stderr flood then hang", "head -c 5000000 /dev/zero | tr '\\0' x >&2; exec sleep 60",
     "did not answer", ReaderFailure::kTimedOut},
    {"closes its channel", "exec 3>&-; exec sleep 60", "stopped answering", ReaderFailure::kEnded},
    {"garbage answer", "printf 'Zgarbage' >&3; exec sleep 60", "malformed answer",
     ReaderFailure::kRefused},
    {"answer cut short", "printf 'K\\377\\0\\0\\0abc' >&3", "exited with status 0",
     ReaderFailure::kEnded},
    {"killed from outside", "kill -KILL $$", "the reader was killed (signal 9 (SIGKILL))",
     ReaderFailure::kEnded},
    {"processor time used up", "kill -XCPU $$", "used up its 60 s of processor time",
     ReaderFailure::kTimedOut},
    {"out of memory", "printf 'E\\016\\0\\0\\0std::bad_alloc' >&3; exec sleep 60",
     "ran out of memory", ReaderFailure::kResources},
    {"failure answer", "printf 'E\\005\\0\\0\\0nope!' >&3; exec sleep 60", "nope!",
     ReaderFailure::kRefused},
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
                EXPECT_EQ(e.failure(), tc.failure) << e.what();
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

// An answer in parts reaches the handler part by part and ends with its last
// frame; parts are malformed where no handler takes them, a failure after
// them fails the request, and what the handler throws comes back once the
// answer is read to its end, with the reader still answering.
TEST(JetReaderProcess, AnAnswerInPartsReachesItsHandlerPartByPart) {
    // Each stand-in answers its first request, then a second one with "gh".
    const std::string second = "; head -c 5 <&3 >/dev/null; printf 'K\\002\\0\\0\\0gh' >&3";
    struct Case {
        const char* name;
        const char* answer;  // printf's text of the first answer
        bool withHandler;
        bool handlerThrows;
        const char* parts;     // what the handler got, joined by '|'
        const char* expected;  // part of the error text; empty for success
    } const cases[] = {
        {"parts, then the end", "P\\002\\0\\0\\0abP\\002\\0\\0\\0cdK\\002\\0\\0\\0ef", true, false,
         "ab|cd|ef", ""},
        {"no parts at all", "K\\002\\0\\0\\0ef", true, false, "ef", ""},
        {"a part where none is taken", "P\\002\\0\\0\\0abK\\0\\0\\0\\0", false, false, "",
         "malformed answer"},
        {"a failure after parts", "P\\002\\0\\0\\0abE\\005\\0\\0\\0nope!", true, false, "ab",
         "nope!"},
        {"the handler gives up at the first part",
         "P\\002\\0\\0\\0abP\\002\\0\\0\\0cdK\\002\\0\\0\\0ef", true, true, "ab", "handler stops"},
    };
    ovextest::TempDir dir;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string program = WriteScript(
            dir, "reader.sh",
            std::string("head -c 9 <&3 >/dev/null; printf '") + tc.answer + "' >&3" + second);
        ReaderProcess reader(program, "/nonexistent.mdb", ReaderLimits{});
        std::string parts, what;
        try {
            if (tc.withHandler) {
                reader.Request(ado::jet::wire::kReadTable, std::string(4, '\0'),
                               [&](const char* data, std::size_t size) {
                                   parts += (parts.empty() ? "" : "|") + std::string(data, size);
                                   if (tc.handlerThrows) throw std::runtime_error("handler stops");
                               });
            } else {
                reader.Request(ado::jet::wire::kReadTable, std::string(4, '\0'));
            }
        } catch (const std::exception& e) {
            what = e.what();
        }
        EXPECT_EQ(parts, tc.parts);
        if (*tc.expected == '\0') {
            EXPECT_EQ(what, "");
        } else {
            EXPECT_NE(what.find(tc.expected), std::string::npos) << what;
        }
        // A reader that answered, even with a failure, answers the next request.
        if (std::string(tc.expected) != "malformed answer") {
            EXPECT_EQ(reader.Request(ado::jet::wire::kListTables, {}), "gh");
        }
    }
}

// A host that collects its children itself takes the reader's exit status
// before the reader process can: the failure then says so, never "status 0",
// and nothing is sent to a process number that may have been reused.
extern "C" void ReapEveryChild(int) {
    const int saved = errno;
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

TEST(JetReaderProcess, AReaderReapedByTheHostIsReportedAsEndedUnknownHow) {
    ovextest::TempDir dir;
    const std::string program = WriteScript(dir, "reader.sh", "sleep 0.2; kill -KILL $$");
    struct Host {
        const char* name;
        void (*handler)(int);
    } const hosts[] = {{"SIGCHLD ignored", SIG_IGN}, {"SIGCHLD handler reaps", ReapEveryChild}};
    for (const Host& host : hosts) {
        SCOPED_TRACE(host.name);
        struct sigaction action {
        }, previous{};
        action.sa_handler = host.handler;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ASSERT_EQ(sigaction(SIGCHLD, &action, &previous), 0);
        try {
            ReaderProcess reader(program, "/nonexistent.mdb", ReaderLimits{});
            reader.Request(ado::jet::wire::kListTables, {});
            ADD_FAILURE() << "no error";
        } catch (const ReaderError& e) {
            EXPECT_EQ(e.failure(), ReaderFailure::kEnded) << e.what();
            EXPECT_NE(std::string(e.what()).find("another part of this process collected"),
                      std::string::npos)
                << e.what();
            EXPECT_EQ(std::string(e.what()).find("status 0"), std::string::npos) << e.what();
        }
        sigaction(SIGCHLD, &previous, nullptr);
    }
}

// With too few descriptors the reader either works or fails as out of
// resources, naming them; it is never started without its channel.
TEST(JetReaderProcess, TooFewDescriptorsAreReportedAsSuch) {
    if (!ovextest::kDescriptorsCanRunOut)
        GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own";
    ovextest::TempDir dir;
    const std::string program =
        WriteScript(dir, "reader.sh", "head -c 5 >/dev/null <&3; printf 'K\\0\\0\\0\\0' >&3");
    for (int left = 0; left <= 8; ++left) {
        SCOPED_TRACE(left);
        std::string what;
        ReaderFailure failure = ReaderFailure::kRefused;
        bool answered = false;
        {
            ovextest::ScarceDescriptors scarce(left);
            try {
                ReaderProcess reader(program, "/nonexistent.mdb", ReaderLimits{});
                answered = reader.Request(ado::jet::wire::kListTables, {}).empty();
            } catch (const ReaderError& e) {
                what = e.what();
                failure = e.failure();
            }
        }
        if (answered) continue;
        EXPECT_EQ(failure, ReaderFailure::kResources) << what;
        EXPECT_NE(what.find("Too many open files"), std::string::npos) << what;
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
