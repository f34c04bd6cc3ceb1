// Hostile request arguments and file names: a class of station with quotes,
// semicolons or SQL keywords changes nothing but the literal looked up; a
// service code reaches SQL only when it is exactly "FSS" or "BSS"; a path
// made of connection-text and SQL syntax opens that very file and no other.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "facade_session.h"
#include "ovex_limitsaccess.h"
#include "reliability_support.h"
#include "s_databaseconnection.h"
#include "sqlite_fixture.h"

namespace {

// An engine on the sample database whose every SQL text is recorded.
class TracedEngine {
  public:
    // The trace is set in the body, when all members exist, so SQL run while the connection and
    // the engine are being constructed is not recorded.
    TracedEngine()
        : connection_(reliability::SampleDatabase().c_str(), true), engine_(connection_) {
        connection_.GetConnection()->SetStatementTrace(
            [this](const std::string& sql) { statements_.push_back(sql); });
    }
    // The callback holds this and appends to statements_, which is destroyed before engine_ and
    // connection_ because it is declared last. Removing the trace first keeps any later statement
    // from reaching a dead vector.
    ~TracedEngine() { connection_.GetConnection()->SetStatementTrace(nullptr); }
    Ovex_LimitsAccess& Engine() { return engine_; }
    // Swapping leaves statements_ empty, so each call returns just the statements run since the
    // previous one.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(statements_);
        return taken;
    }

  private:
    // The order matters: engine_ is constructed from connection_, so the connection must be
    // declared first, which also makes it outlive the engine.
    S_DatabaseConnection connection_;
    Ovex_LimitsAccess engine_;
    std::vector<std::string> statements_;
};

// The search resumes after the inserted text, so replacing one quote by two ends instead of
// finding its own output again. from must not be empty, since an empty string is found at every
// position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(Injection, ClassOfStationOnlyChangesTheLiteralLookedUp) {
    TracedEngine traced;
    stOvexStnCls plain{};
    std::strcpy(plain.stnCls, "ZZ");
    stOvexServCode code{};
    // A known starting value, given to every later lookup too, so that the outputs can be compared
    // whether or not the call writes to them.
    std::strcpy(code.servCode, "keep");
    ASSERT_EQ(traced.Engine().GetServiceCodeFromClassOfStation(plain, code), OVEX_OK);
    // The statement for the harmless class "ZZ" is the template for all others; it must be a
    // single statement containing the quoted literal, or the substitution below would prove
    // nothing.
    const std::vector<std::string> reference = traced.Take();
    ASSERT_EQ(reference.size(), 1u);
    ASSERT_NE(reference[0].find("'ZZ'"), std::string::npos) << reference[0];

    // Two characters are all a class holds; these are the ones SQL cares about.
    static const char* const kClasses[] = {"'",  "''", "';", "--",  "\"", "%", "_", "*",
                                           "E'", ";D", "OR", "\\'", "#",  "[", "]"};
    for (const char* hostile : kClasses) {
        stOvexStnCls stationClass{};
        std::strcpy(stationClass.stnCls, hostile);
        stOvexServCode found{};
        std::strcpy(found.servCode, "keep");
        const int status = traced.Engine().GetServiceCodeFromClassOfStation(stationClass, found);
        const std::vector<std::string> statements = traced.Take();
        ASSERT_EQ(statements.size(), 1u) << hostile;
        // Quotes inside the class are doubled and the whole is wrapped in quotes: the class ';
        // becomes ''';' in the statement.
        const std::string literal = "'" + Replace(hostile, "'", "''") + "'";
        // The full text is compared, so anything added, dropped or left unescaped outside the
        // literal shows up as a difference.
        EXPECT_EQ(statements[0], Replace(reference[0], "'ZZ'", literal))
            << "class " << hostile << " changed the statement beyond its literal";
        // No class in the database matches: the same answer as for "ZZ".
        EXPECT_EQ(status, OVEX_OK) << hostile;
        EXPECT_STREQ(found.servCode, code.servCode) << hostile;
    }
}

TEST(Injection, ServiceCodeReachesSqlOnlyWhenExactlyFssOrBss) {
    // Near misses of the two accepted codes: wrong case, padding, too short, too long, quoted, and
    // B%S and BS_, which as LIKE patterns would match BSS. strcpy checks no bounds, so an added
    // entry must fit servCode with its terminator; the longest here need six bytes.
    static const char* const kServices[] = {"FSS'",  "FSS;",  "' OR ", "fss", "FSS ",
                                            " FSS",  "BSS--", "",      "FS",  "FSSX",
                                            "'FSS'", "B%S",   "BS_"};
    TracedEngine traced;
    const double frequency = 10950, bandwidth = 36000000, selection = 0;
    const std::uint32_t day = 20240115;
    for (const char* service : kServices) {
        stOvexServCode code{};
        std::strcpy(code.servCode, service);
        stOvexExams* exams = nullptr;
        int count = -7;
        EXPECT_EQ(traced.Engine().Extract_Limits(OVEX_LINK_DOWN, code, frequency, bandwidth, day,
                                                 &exams, &count),
                  OVEX_ERROR)
            << "'" << service << "'";
        EXPECT_EQ(traced.Engine().Extract_Limits_By_Examination(OVEX_EXAM_1, OVEX_LINK_DOWN, code,
                                                                frequency, bandwidth, selection,
                                                                day, &exams, &count),
                  OVEX_ERROR)
            << "'" << service << "'";
        // Covers both calls above, as nothing was taken between them: the refusal has to come
        // before any statement is run.
        EXPECT_TRUE(traced.Take().empty()) << "'" << service << "' reached SQL";
        EXPECT_EQ(exams, nullptr);
    }
    // The counterpart to the refusals: it shows that the trace does record extractions, without
    // which the empty lists above would mean nothing. A warning is accepted, since only an error
    // would mean the code was refused.
    for (const char* service : {"FSS", "BSS"}) {
        stOvexServCode code{};
        std::strcpy(code.servCode, service);
        stOvexExams* exams = nullptr;
        int count = 0;
        EXPECT_NE(traced.Engine().Extract_Limits(OVEX_LINK_DOWN, code, frequency, bandwidth, day,
                                                 &exams, &count),
                  OVEX_ERROR)
            << service;
        EXPECT_FALSE(traced.Take().empty()) << service;
        // A temporary facade that was never opened does the release, which is given only the array
        // and its count.
        Ovex_LimitsReadOnlyRequests().EmptyStOvexExams(exams, count);
    }
}

TEST(Injection, PathsWithConnectionTextAndSqlSyntaxOpenThatFileOnly) {
    const std::string sample = reliability::ReadFile(reliability::SampleDatabase());
    // The undamaged sample under its ordinary path sets the answers; every copy below has the same
    // bytes, so its session must compare equal in every field, close included.
    const reliability::SessionResult expected =
        reliability::RunSession(reliability::SampleDatabase());
    ASSERT_EQ(expected.open, OVEX_OK);
    ASSERT_TRUE(expected.fault.empty()) << expected.fault;

    static const char* const kNames[] = {
        "it's.sqlite",
        "a;Mode=ReadWrite;.sqlite",
        "x'; DROP TABLE RF_OVEX_MASK; --.sqlite",
        "Data Source=other.sqlite",
        "q\"uote;Provider=Other;Data Source=.sqlite",
        "{braced};Mode=Share Deny None.sqlite",
        "DELETE FROM RF_OVEX_MASK WHERE 1=1.sqlite",
    };
    for (const char* name : kNames) {
        ovextest::TempDir dir;
        // The folder name carries a semicolon and a quote as well, so the directory part of the
        // path is put to the test along with the file name.
        const std::filesystem::path folder = dir.path() / "f;Mode=Write'";
        std::filesystem::create_directories(folder);
        const std::string path = (folder / name).string();
        reliability::WriteFile(path, sample);

        const reliability::SessionResult result = reliability::RunSession(path);
        EXPECT_TRUE(result == expected) << name << ": open " << result.open << ", extract "
                                        << result.extract << ", " << result.fault;
        EXPECT_TRUE(reliability::ReadFile(path) == sample) << name << " was changed";
        EXPECT_EQ(reliability::CountEntries(folder.string()), 1) << name << ": a file was made";
        // The temporary directory may hold only the folder. A path cut at its first semicolon
        // would end in "f", and a file created under that name would be a second entry here.
        EXPECT_EQ(reliability::CountEntries(dir.path().string()), 1) << name;
    }

    // Connection-text syntax after the extension does not reach a file either.
    ovextest::TempDir dir;
    const std::string path = dir.File("limits.sqlite");
    reliability::WriteFile(path, sample);
    // With the suffix the path names a file that does not exist, although limits.sqlite does. Were
    // the semicolon taken as a separator, the existing database would open and the status would
    // not be an error.
    for (const std::string& suffix : {std::string(";Mode=ReadWrite"), std::string("';--")}) {
        const reliability::SessionResult result = reliability::RunSession(path + suffix);
        EXPECT_EQ(result.open, OVEX_ERROR) << suffix;
        // A failed open must not create the missing file either, so limits.sqlite remains the
        // single entry.
        EXPECT_EQ(reliability::CountEntries(dir.path().string()), 1) << suffix;
    }
    EXPECT_TRUE(reliability::ReadFile(path) == sample);
}

}  // namespace
