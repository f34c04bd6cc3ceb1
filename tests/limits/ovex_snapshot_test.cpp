// One request reads one state of the database: a writer in another process
// that commits while requests run never makes an answer pair the mask rows of
// one state with the steps of another, and no request leaves a lock on the
// file behind it, whether it succeeded or failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "limits_test_database.h"
#include "recorded_events.h"

namespace {

using limitstest::ExtractionResult;
using limitstest::LimitsDatabase;
using limitstest::MaskRow;

// Two masks, one with steps in OVEX_TIME and one in OVEX_SPECIAL_CASES. Every
// state the writer commits is a version v: both masks carry v as their
// bandwidth, and each has 1 + v % 4 steps whose limit value is v.
std::string VersionedDatabase(const std::string& journalMode) {
    MaskRow timeMask;
    MaskRow specialMask;
    specialMask.maskId = "2";
    specialMask.maskArgmt = "1";
    return "PRAGMA journal_mode=" + journalMode + ";" + limitstest::AllTables() +
           timeMask.Insert() + specialMask.Insert() +
           "UPDATE RF_OVEX_MASK SET RF_BAND_WDTH = 0;"
           "INSERT INTO OVEX_TIME VALUES (1, 1, 0, 1);"
           "INSERT INTO OVEX_SPECIAL_CASES (MASK_ID, MASK_STEP, OVEX) VALUES (2, 1, 0);";
}

bool Exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The writer: commits versions 1, 2, ... until its stop pipe is closed. Exits
// with 0 after at least one commit, 1 when it could not write at all.
[[noreturn]] void WriteVersions(const std::string& path, int stopFd) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) _exit(1);
    sqlite3_busy_timeout(db, 10000);
    int committed = 0;
    char byte;
    for (int v = 1; read(stopFd, &byte, 1) < 0; ++v) {
        const std::string value = std::to_string(v);
        std::string sql =
            "BEGIN IMMEDIATE;"
            "UPDATE RF_OVEX_MASK SET RF_BAND_WDTH = " +
            value +
            ";"
            "DELETE FROM OVEX_TIME; DELETE FROM OVEX_SPECIAL_CASES;";
        for (int step = 1; step <= 1 + v % 4; ++step) {
            const std::string s = std::to_string(step);
            sql += "INSERT INTO OVEX_TIME VALUES (1, " + s + ", " + value + ", " + s + ");";
            sql += "INSERT INTO OVEX_SPECIAL_CASES (MASK_ID, MASK_STEP, OVEX) VALUES (2, " + s +
                   ", " + value + ");";
        }
        sql += "COMMIT;";
        if (Exec(db, sql)) {
            ++committed;
        } else {
            Exec(db, "ROLLBACK");
        }
        // In rollback-journal mode a writer that never pauses keeps readers
        // out (they poll for the lock); a short pause leaves them a window.
        usleep(500);
    }
    sqlite3_close(db);
    _exit(committed > 0 ? 0 : 1);
}

// Why an answer is not one version, or "" when it is. *busy is set for a
// request refused because the writer held the file: an honest failure, not
// a mixed answer.
std::string MixedVersions(const ExtractionResult& result, bool* busy) {
    *busy = false;
    if (result.status != OVEX_OK || result.count != 2) {
        const std::vector<recorded_events::Event> events = recorded_events::All();
        const std::string reason = events.empty() ? "" : events.back().message;
        recorded_events::Clear();
        *busy =
            result.status == OVEX_ERROR && reason.find("database is locked") != std::string::npos;
        return *busy ? ""
                     : "status " + std::to_string(result.status) + ", " +
                           std::to_string(result.count) + " masks: " + reason;
    }
    const double version = result.exams[0].rfBandWdth;
    for (int i = 0; i < result.count; ++i) {
        const stOvexExams& mask = result.exams[i];
        if (mask.rfBandWdth != version) return "the two masks come from different versions";
        if (mask.nbSteps != 1 + static_cast<int>(version) % 4) {
            return "mask " + std::to_string(mask.maskId) + " of version " +
                   std::to_string(version) + " has " + std::to_string(mask.nbSteps) + " steps";
        }
        for (int s = 0; s < mask.nbSteps; ++s) {
            if (mask.steps[s].ovexValue != version) {
                return "mask " + std::to_string(mask.maskId) + " of version " +
                       std::to_string(version) + " has a step of version " +
                       std::to_string(mask.steps[s].ovexValue);
            }
        }
    }
    return "";
}

class SnapshotUnderWriter : public ::testing::TestWithParam<const char*> {};

TEST_P(SnapshotUnderWriter, NoAnswerMixesTwoStatesOfTheFile) {
    ASSERT_TRUE(recorded_events::Install()) << recorded_events::LibraryPath();
    LimitsDatabase database(VersionedDatabase(GetParam()));
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    ASSERT_EQ(fcntl(stop[0], F_SETFL, O_NONBLOCK), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(stop[1]);
        WriteVersions(database.Path(), stop[0]);
    }
    close(stop[0]);

    // An open that meets the writer's lock is refused as busy, honestly; on a
    // slow build the writer can hold the file through the whole busy timeout,
    // so the open is tried again for a while.
    Ovex_LimitsReadOnlyRequests facade;
    stOvexStatus opened = OVEX_ERROR;
    const auto openStart = std::chrono::steady_clock::now();
    while ((opened = facade.openConnectionToOvexLimitsDb(database.Path().c_str())) != OVEX_OK &&
           std::chrono::steady_clock::now() - openStart < std::chrono::seconds(20)) {
    }
    ASSERT_EQ(opened, OVEX_OK);
    recorded_events::Clear();
    int answers = 0;
    int refused = 0;
    double lastVersion = 0;
    int versionsSeen = 0;
    std::string fault;
    // Two seconds of requests, longer on a slow build until they have seen
    // a few of the writer's commits.
    const auto start = std::chrono::steady_clock::now();
    auto running = [&] {
        const auto spent = std::chrono::steady_clock::now() - start;
        return spent < std::chrono::seconds(2) ||
               (versionsSeen < 5 && spent < std::chrono::seconds(30));
    };
    while (fault.empty() && running()) {
        ExtractionResult result;
        result.status = facade.Extract_Limits(OVEX_LINK_DOWN, limitstest::Service("FSS"), 11000, 0,
                                              20240115, &result.exams, &result.count);
        bool busy = false;
        fault = MixedVersions(result, &busy);
        refused += busy ? 1 : 0;
        if (fault.empty() && !busy && result.exams[0].rfBandWdth != lastVersion) {
            lastVersion = result.exams[0].rfBandWdth;
            ++versionsSeen;
        }
        ++answers;
    }
    close(stop[1]);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(fault.empty()) << "answer " << answers << ": " << fault;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer could not commit";
    EXPECT_GE(versionsSeen, 5) << "the requests should have seen the writer's commits";
    EXPECT_LT(refused, answers / 2) << "the writer kept the readers out";
}

INSTANTIATE_TEST_SUITE_P(JournalModes, SnapshotUnderWriter, ::testing::Values("DELETE", "WAL"));

// Whether another connection can take the file's exclusive lock without waiting.
bool FileIsFree(sqlite3* other) {
    if (!Exec(other, "BEGIN EXCLUSIVE")) return false;
    return Exec(other, "COMMIT");
}

TEST(RequestSnapshot, NoRequestLeavesALockBehindWhetherItSucceedsOrFails) {
    struct Case {
        const char* name;
        std::string sql;  // the database
        stOvexStatus extraction;
    };
    MaskRow timeMask;
    const Case cases[] = {
        {"every table present",
         limitstest::AllTables() + timeMask.Insert() +
             "INSERT INTO OVEX_TIME VALUES (1, 1, 5, 1);"
             "INSERT INTO OVEX_SPECIAL_CASES (MASK_ID, MASK_STEP, OVEX, ES_LAT_MIN, ES_LAT_MAX)"
             " VALUES (75, 1, 3, 0, 90);"
             "INSERT INTO RF_SERVICE_CLASS VALUES ('FSS', 'EC', NULL, NULL);",
         OVEX_OK},
        // The mask query succeeds, then the step query fails.
        {"no step tables",
         std::string(limitstest::MaskTable()) + limitstest::ServiceClassTable() + timeMask.Insert(),
         OVEX_ERROR},
        {"no tables", "CREATE TABLE Other (Id INTEGER);", OVEX_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LimitsDatabase database(c.sql);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(database.Path().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        Ovex_LimitsReadOnlyRequests facade;
        ASSERT_EQ(facade.openConnectionToOvexLimitsDb(database.Path().c_str()), OVEX_OK);
        {
            ExtractionResult result;
            EXPECT_EQ(facade.Extract_Limits(OVEX_LINK_DOWN, limitstest::Service("FSS"), 11000, 0,
                                            20240115, &result.exams, &result.count),
                      c.extraction);
            EXPECT_TRUE(FileIsFree(other)) << "after Extract_Limits";
        }
        {
            ExtractionResult result;
            facade.Extract_Limits_By_Examination(OVEX_EXAM_1, OVEX_LINK_DOWN,
                                                 limitstest::Service("FSS"), 11000, 0, 0, 20240115,
                                                 &result.exams, &result.count);
            EXPECT_TRUE(FileIsFree(other)) << "after Extract_Limits_By_Examination";
        }
        double limit = 0;
        facade.CalulationOvexLimitByLatitude(45.0, limit);
        EXPECT_TRUE(FileIsFree(other)) << "after CalulationOvexLimitByLatitude";
        stOvexStnCls stationClass = {};
        stationClass.stnCls[0] = 'E';
        stationClass.stnCls[1] = 'C';
        stOvexServCode service = {};
        facade.GetServiceCodeFromClassOfStation(stationClass, service);
        EXPECT_TRUE(FileIsFree(other)) << "after GetServiceCodeFromClassOfStation";
        facade.closeConnectionToOvexLimitsDb();
        sqlite3_close(other);
    }
}

}  // namespace
