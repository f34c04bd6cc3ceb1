// The four requests through the facade on a data file named .mdf: the same
// answers as on the same database named .sqlite, clean failures for anything
// else, and the file unchanged afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "limits_test_database.h"
#include "ovex_limitsreadonlyrequests.h"
#include "recorded_events.h"

namespace {

using limitstest::ExtractionResult;
using limitstest::LimitsDatabase;
using limitstest::MaskRow;
using limitstest::Service;

// At 10950 with a bandwidth of 36000000 the requests cover 10932 to 10968, inside the bands of
// both masks. Mask 1 takes its two steps from OVEX_TIME and mask 150 its single step from
// OVEX_SPECIAL_CASES. Mask 150 has argument 6, which examination 2 looks for.
std::string Tables() {
    return limitstest::AllTables() + MaskRow{"1", "0", 10700, 11700}.Insert() +
           MaskRow{"150", "6", 10700, 12750}.Insert() +
           "INSERT INTO OVEX_TIME VALUES (1, 1, -150, 1), (1, 2, -140, 2);"
           "INSERT INTO OVEX_SPECIAL_CASES (MASK_ID, MASK_STEP, ES_LAT_MIN, ES_LAT_MAX, OVEX,"
           " ADJUST_FACT) VALUES (75, 1, 40, 50, -150, 0.2), (150, 1, -90, 90, -160, 0);"
           "INSERT INTO RF_SERVICE_CLASS VALUES ('FSS', 'FX', NULL, NULL);";
}

// Binary mode gives the bytes exactly as stored. A file that cannot be opened yields an empty
// string.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything the four requests answer on one database, as comparable text.
std::string Answers(const std::string& path) {
    Ovex_LimitsReadOnlyRequests facade;
    // The failure becomes part of the compared text, so an open that fails for just one of the two
    // files shows up as a difference.
    if (facade.openConnectionToOvexLimitsDb(path.c_str()) != OVEX_OK) return "open failed";
    std::string text;
    ExtractionResult all;
    all.status = facade.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), 10950, 36000000, 20240115,
                                       &all.exams, &all.count);
    text += "extract " + std::to_string(all.status) + ":";
    for (int i = 0; i < all.count; ++i) {
        text +=
            " " + std::to_string(all.exams[i].maskId) + "/" + std::to_string(all.exams[i].nbSteps);
        // std::to_string writes six decimals, so a step of -150 appears as -150.000000.
        for (int s = 0; s < all.exams[i].nbSteps; ++s)
            text += "," + std::to_string(all.exams[i].steps[s].ovexValue);
    }
    ExtractionResult exam;
    // With the selection value 1800, examination 2 narrows the masks to identifiers 150 and 152,
    // of which only 150 is in the tables.
    exam.status =
        facade.Extract_Limits_By_Examination(OVEX_EXAM_2, OVEX_LINK_DOWN, Service("FSS"), 10950,
                                             36000000, 1800, 20240115, &exam.exams, &exam.count);
    text += " | exam " + std::to_string(exam.status) + ":";
    for (int i = 0; i < exam.count; ++i) text += " " + std::to_string(exam.exams[i].maskId);
    double limit = 0;
    text += " | latitude " + std::to_string(facade.CalulationOvexLimitByLatitude(45, limit)) + " " +
            std::to_string(limit);
    stOvexServCode code = Service("");
    text += " | service " +
            std::to_string(facade.GetServiceCodeFromClassOfStation({{'f', 'x', '\0'}}, code)) +
            " " + code.servCode;
    return text;
}

TEST(MdfDataFile, AnswersAsTheSameDatabaseNamedSqliteAndIsLeftUnchanged) {
    ASSERT_TRUE(recorded_events::Install());
    recorded_events::Clear();
    // Both files are built from the same SQL, so the file name is what sets them apart.
    const LimitsDatabase sqlite(Tables(), ".sqlite");
    const LimitsDatabase mdf(Tables(), ".mdf");
    // Taken before the first open, as are the folder's entries below; otherwise a change made by
    // opening would go unnoticed.
    const std::string before = Bytes(mdf.Path());
    const auto folder = std::filesystem::path(mdf.Path()).parent_path();
    // Lists the names beside the data file, so that a journal or lock file left behind would be
    // found.
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        return names;
    };
    const std::vector<std::string> listingBefore = entries();

    const std::string expected = Answers(sqlite.Path());
    // Pins the real content: status 0, mask 1 with two steps, then mask 150 with one. Without this
    // check, two equal failures would pass the comparison below.
    EXPECT_NE(expected.find("extract 0: 1/2,-150.000000,-140.000000 150/1"), std::string::npos)
        << expected;
    EXPECT_EQ(Answers(mdf.Path()), expected);
    // Nothing was cleared in between, so this covers the requests on both files.
    EXPECT_EQ(recorded_events::Count(), 0u);
    EXPECT_EQ(Bytes(mdf.Path()), before);
    EXPECT_EQ(entries(), listingBefore);
}

TEST(MdfDataFile, AnythingElseFailsWithOneEventNamingTheFile) {
    ASSERT_TRUE(recorded_events::Install());
    ovextest::TempDir dir;
    const std::string junk = dir.File("junk.mdf");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is opened as a database.
    std::ofstream(junk) << "not a database";
    // A path cannot name another server: it stays one quoted value, so this
    // is simply a file that does not exist.
    const std::string redirect = dir.File("x;Data Source=remote\\SQLEXPRESS;y.mdf");
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {dir.File("missing.mdf"), "Could not find file '" + dir.File("missing.mdf") + "'"},
        {junk, "Unrecognized database format '" + junk + "'"},
        {redirect, "Could not find file '" + redirect + "'"},
    };
    for (const auto& c : cases) {
        // Makes the single event counted below the one from this open.
        recorded_events::Clear();
        Ovex_LimitsReadOnlyRequests facade;
        EXPECT_EQ(facade.openConnectionToOvexLimitsDb(c.path.c_str()), OVEX_ERROR) << c.path;
        ASSERT_EQ(recorded_events::Count(), 1u) << c.path;
        const std::string message = recorded_events::All()[0].message;
        // The message carries more than the expected text, so the cause and the context are looked
        // for separately.
        EXPECT_NE(message.find(c.text), std::string::npos) << message;
        EXPECT_NE(message.find("CONTEXT: '" + c.path + "'"), std::string::npos) << message;
    }
    // Even a file that is rejected must keep its content.
    EXPECT_EQ(Bytes(junk), "not a database");
}

}  // namespace
