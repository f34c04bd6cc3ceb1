// The request facade: its states, what each failure comes back as and which
// event it sends, and facades that share their database through copies.
#include "ovex_limitsreadonlyrequests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "limits_test_database.h"
#include "recorded_events.h"
#include "s_spaceexception.h"

namespace {

using limitstest::LimitsDatabase;
using limitstest::MaskRow;
using limitstest::Service;

// An address that is compared but never dereferenced. It is not null, so a request that resets its
// output to null can be told from one that leaves it alone.
stOvexExams* const kUntouchedExams = reinterpret_cast<stOvexExams*>(0x1);
// A negative count cannot be a real number of masks and differs from the reset value 0, so both
// changes would show.
constexpr int kUntouchedCount = -7;

// Mask 1 has argument 0, a band of 10700 to 11700 and two steps in OVEX_TIME. The special case
// with MASK_ID 75 serves the latitude lookup: at latitude 45 it gives -150 + 0.2 * 45 = -141. The
// last row ties class FX to service FSS.
std::string SampleTables() {
    return limitstest::AllTables() + MaskRow{"1", "0", 10700, 11700}.Insert() +
           "INSERT INTO OVEX_TIME VALUES (1, 1, -150, 1), (1, 2, -140, 2);"
           "INSERT INTO OVEX_SPECIAL_CASES (MASK_ID, MASK_STEP, ES_LAT_MIN, ES_LAT_MAX, OVEX,"
           " ADJUST_FACT) VALUES (75, 1, 40, 50, -150, 0.2);"
           "INSERT INTO RF_SERVICE_CLASS VALUES ('FSS', 'FX', NULL, NULL);";
}

// The recorded events outlive a single test, so each one starts by clearing them. A failed ASSERT
// in SetUp keeps the test body from running without a recorder.
class Facade : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(recorded_events::Install());
        recorded_events::Clear();
    }
};

// The outputs of the four requests, set by the caller before each call.
struct Outputs {
    // The starting values differ from what the sample database answers and from the reset values,
    // so a write by a request is visible.
    double limit = 1.5;
    stOvexServCode code = Service("KEEP");
    stOvexExams* exams = kUntouchedExams;
    int count = kUntouchedCount;

    // The exact comparison of doubles is sound here: 1.5 has an exact binary form and is only
    // copied. All four outputs are checked, whichever of them the request was given.
    bool Untouched() const {
        return limit == 1.5 && std::string(code.servCode) == "KEEP" && exams == kUntouchedExams &&
               count == kUntouchedCount;
    }
};

// Runs each request on a closed facade: each fails and reports only that.
void ExpectEveryRequestRefused(Ovex_LimitsReadOnlyRequests& facade, const std::string& state) {
    struct Request {
        const char* name;
        // A plain function pointer suffices because the lambdas below capture nothing; each one
        // adapts a request with its own parameters to this common shape.
        stOvexStatus (*run)(Ovex_LimitsReadOnlyRequests&, Outputs&);
    } const requests[] = {
        {"latitude", [](Ovex_LimitsReadOnlyRequests& f,
                        Outputs& o) { return f.CalulationOvexLimitByLatitude(45.0, o.limit); }},
        {"service",
         [](Ovex_LimitsReadOnlyRequests& f, Outputs& o) {
             return f.GetServiceCodeFromClassOfStation({{'F', 'X', '\0'}}, o.code);
         }},
        {"extraction",
         [](Ovex_LimitsReadOnlyRequests& f, Outputs& o) {
             return f.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), 11000, 0, 20240115, &o.exams,
                                     &o.count);
         }},
        {"examination",
         [](Ovex_LimitsReadOnlyRequests& f, Outputs& o) {
             return f.Extract_Limits_By_Examination(OVEX_EXAM_1, OVEX_LINK_DOWN, Service("FSS"),
                                                    11000, 0, 0, 20240115, &o.exams, &o.count);
         }},
    };
    for (const Request& request : requests) {
        // Clearing before each request makes the count of 1 below belong to that request alone.
        recorded_events::Clear();
        Outputs outputs;
        EXPECT_EQ(request.run(facade, outputs), OVEX_ERROR) << state << ": " << request.name;
        EXPECT_TRUE(outputs.Untouched()) << state << ": " << request.name;
        // This has to be an ASSERT, since the first event is read next. It returns from this
        // helper only; the calling test goes on.
        ASSERT_EQ(recorded_events::Count(), 1u) << state << ": " << request.name;
        const recorded_events::Event event = recorded_events::All()[0];
        EXPECT_EQ(event.message, "No connection to database") << state << ": " << request.name;
        // Named relative to the source tree, whatever folder the library was built in.
        EXPECT_EQ(event.sourceFile, "limits/code/csources/ovex_limitsreadonlyrequests.cpp");
        EXPECT_EQ(event.type, 1);
        EXPECT_EQ(event.status, -1);
    }
}

// A single facade walks through all the states: never opened, failed open, open, failed reopen,
// open again and closed. Each state is reached from the one before, so the order of the blocks
// matters.
TEST_F(Facade, RequestsNeedAnOpenDatabase) {
    const LimitsDatabase database(SampleTables());
    const LimitsDatabase unreadable("SELECT 1;", ".txt");
    Ovex_LimitsReadOnlyRequests facade;
    ExpectEveryRequestRefused(facade, "never opened");

    recorded_events::Clear();
    // Closing a facade that was never opened counts as success and sends nothing.
    EXPECT_EQ(facade.closeConnectionToOvexLimitsDb(), OVEX_OK);
    EXPECT_EQ(recorded_events::Count(), 0u);

    // A file no provider opens: the database's own error text is reported.
    EXPECT_EQ(facade.openConnectionToOvexLimitsDb(unreadable.Path().c_str()), OVEX_ERROR);
    ASSERT_EQ(recorded_events::Count(), 1u);
    // Only the context part is matched, because the text before it comes from the database layer.
    EXPECT_NE(recorded_events::All()[0].message.find("CONTEXT: '" + unreadable.Path() + "'"),
              std::string::npos)
        << recorded_events::All()[0].message;
    ExpectEveryRequestRefused(facade, "failed open");

    recorded_events::Clear();
    // A failed open must not spoil the facade: the same object opens a good file afterwards.
    ASSERT_EQ(facade.openConnectionToOvexLimitsDb(database.Path().c_str()), OVEX_OK);
    double limit = 0;
    EXPECT_EQ(facade.CalulationOvexLimitByLatitude(45.0, limit), OVEX_OK);
    // -150 + 0.2 * 45 = -141, from the special case whose band of 40 to 50 contains 45.
    EXPECT_DOUBLE_EQ(limit, -141);
    stOvexServCode code = Service("");
    // The class is given in lower case and still finds the row stored as 'FX'.
    EXPECT_EQ(facade.GetServiceCodeFromClassOfStation({{'f', 'x', '\0'}}, code), OVEX_OK);
    EXPECT_STREQ(code.servCode, "FSS");
    // Covers the open and both lookups, as the events were last cleared before the open.
    EXPECT_EQ(recorded_events::Count(), 0u);

    // Opening while open closes the first database; a failed reopen ends closed.
    EXPECT_EQ(facade.openConnectionToOvexLimitsDb(unreadable.Path().c_str()), OVEX_ERROR);
    ExpectEveryRequestRefused(facade, "failed reopen");

    ASSERT_EQ(facade.openConnectionToOvexLimitsDb(database.Path().c_str()), OVEX_OK);
    EXPECT_EQ(facade.closeConnectionToOvexLimitsDb(), OVEX_OK);
    ExpectEveryRequestRefused(facade, "closed");
}

TEST_F(Facade, ExtractionResults) {
    const LimitsDatabase database(SampleTables());
    Ovex_LimitsReadOnlyRequests facade;
    ASSERT_EQ(facade.openConnectionToOvexLimitsDb(database.Path().c_str()), OVEX_OK);

    stOvexExams* exams = nullptr;
    int count = 0;
    // 11000 lies inside the mask's band of 10700 to 11700, so one mask comes back, with its two
    // OVEX_TIME rows as steps.
    EXPECT_EQ(
        facade.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), 11000, 0, 20240115, &exams, &count),
        OVEX_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(exams[0].nbSteps, 2);
    // The array belongs to the caller, who hands it back together with the count it came with.
    facade.EmptyStOvexExams(exams, count);

    // Marker values again, so that the reset to 0 and null on a warning is seen to be done by the
    // request and is not left over from above.
    exams = kUntouchedExams;
    count = kUntouchedCount;
    // Examination 2 asks for masks with argument 6, and the only mask here has argument 0. Finding
    // nothing is a warning, not an error, and sends no event.
    EXPECT_EQ(facade.Extract_Limits_By_Examination(OVEX_EXAM_2, OVEX_LINK_DOWN, Service("FSS"),
                                                   11000, 0, 2500, 20240115, &exams, &count),
              OVEX_WARNING);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(exams, nullptr);
    EXPECT_EQ(recorded_events::Count(), 0u);

    // Handing back an array without steps, or with a count of 0, releases it.
    facade.EmptyStOvexExams(new stOvexExams[2](), 2);
    facade.EmptyStOvexExams(new stOvexExams[1](), 0);
    // A null array must be accepted even when the count claims three elements.
    facade.EmptyStOvexExams(nullptr, 3);
}

TEST_F(Facade, FailuresComeBackAsErrors) {
    // The argument -3 makes reading MASK_ARGMT fail after the query itself has succeeded.
    const LimitsDatabase broken(limitstest::AllTables() + MaskRow{"1", "-3"}.Insert());
    // With OVEX_TIME as its only table, the mask query is the first to fail.
    const LimitsDatabase withoutMasks(limitstest::TimeTable());
    struct Case {
        const char* name;
        // A reference, so the two databases declared above must outlive this table.
        const LimitsDatabase& database;
        // Held as an int so that the table can carry 5, which is cast to the direction type at the
        // call.
        int direction;
        bool nullCount;
        const char* event;      // the one event sent; null for none
        bool outputsUntouched;  // otherwise reset to 0 and null
        std::uint32_t date = 20240115;
    } const cases[] = {
        {"failure record", broken, 1, false,
         "Error retrieving contents of field 'MASK_ARGMT' from the database", false},
        {"refused direction", broken, 5, false, nullptr, true},
        {"null count", broken, 1, true, "No place given for the extracted masks or their count",
         true},
        {"query fails", withoutMasks, 1, false,
         "Microsoft COM: Error -2147217865 (0x80040e37) no such table: RF_OVEX_MASK CONTEXT: "
         "'Extract_Limits'",
         false},
        {"year of five digits", broken, 1, false,
         "Invalid date 120240215: the year has more than four digits", true, 120240215},
    };
    for (const Case& c : cases) {
        // A fresh facade for each case keeps one failure from affecting the next; events from the
        // open are cleared before the request.
        Ovex_LimitsReadOnlyRequests facade;
        ASSERT_EQ(facade.openConnectionToOvexLimitsDb(c.database.Path().c_str()), OVEX_OK);
        recorded_events::Clear();
        stOvexExams* exams = kUntouchedExams;
        int count = kUntouchedCount;
        EXPECT_EQ(
            facade.Extract_Limits(static_cast<stOvexLinkDirectType>(c.direction), Service("FSS"),
                                  11000, 0, c.date, &exams, c.nullCount ? nullptr : &count),
            OVEX_ERROR)
            << c.name;
        if (c.event != nullptr) {
            // The two checks together mean exactly one event with exactly this text; the second
            // alone would let further events pass.
            EXPECT_EQ(recorded_events::Count(), 1u) << c.name;
            EXPECT_EQ(recorded_events::CountWithMessage(c.event), 1u) << c.name;
        } else {
            EXPECT_EQ(recorded_events::Count(), 0u) << c.name;
        }
        // Refused arguments (direction, missing count, date) leave the outputs as they were, while
        // failures on the data reset them to null and 0.
        if (c.outputsUntouched) {
            EXPECT_EQ(exams, kUntouchedExams) << c.name;
            EXPECT_EQ(count, kUntouchedCount) << c.name;
        } else {
            EXPECT_EQ(exams, nullptr) << c.name;
            EXPECT_EQ(count, 0) << c.name;
        }
    }

    // Lookups whose query fails are errors too, not successes, each reported
    // once with the data-access error's text.
    const LimitsDatabase withoutTables(limitstest::MaskTable());
    Ovex_LimitsReadOnlyRequests facade;
    ASSERT_EQ(facade.openConnectionToOvexLimitsDb(withoutTables.Path().c_str()), OVEX_OK);
    recorded_events::Clear();
    double limit = 0;
    EXPECT_EQ(facade.CalulationOvexLimitByLatitude(45.0, limit), OVEX_ERROR);
    // A failed latitude lookup overwrites the caller's limit with -99999, whereas the failed
    // service lookup below keeps the caller's code.
    EXPECT_EQ(limit, -99999.0);
    stOvexServCode code = Service("KEEP");
    EXPECT_EQ(facade.GetServiceCodeFromClassOfStation({{'F', 'X', '\0'}}, code), OVEX_ERROR);
    EXPECT_STREQ(code.servCode, "KEEP");
    EXPECT_EQ(recorded_events::Count(), 2u);
    EXPECT_EQ(recorded_events::CountWithMessage(
                  "Microsoft COM: Error -2147217865 (0x80040e37) no such table: "
                  "OVEX_SPECIAL_CASES CONTEXT: 'CalulationOvexLimitByLatitude'"),
              1u);
    EXPECT_EQ(recorded_events::CountWithMessage(
                  "Microsoft COM: Error -2147217865 (0x80040e37) no such table: "
                  "RF_SERVICE_CLASS CONTEXT: 'GetServiceCodeFromClassOfStation'"),
              1u);

    // A refused argument raises no failure record, so nothing is reported; the
    // query failure of the request before is not taken for it.
    recorded_events::Clear();
    stOvexExams* exams = kUntouchedExams;
    int count = kUntouchedCount;
    EXPECT_EQ(
        facade.Extract_Limits(OVEX_LINK_DOWN, Service("XSS"), 11000, 0, 20240115, &exams, &count),
        OVEX_ERROR);
    EXPECT_EQ(recorded_events::Count(), 0u);
}

// A request that fails before the engine runs (here the file was replaced by
// one that no longer opens, so the request's snapshot cannot begin) leaves no
// value of the caller's in the outputs either.
TEST_F(Facade, ExtractionsReplacedByAFileThatNoLongerOpensResetTheirOutputs) {
    struct Request {
        const char* name;
        stOvexStatus (*run)(Ovex_LimitsReadOnlyRequests&, stOvexExams**, int*);
    } const requests[] = {
        {"extraction",
         [](Ovex_LimitsReadOnlyRequests& f, stOvexExams** exams, int* count) {
             return f.Extract_Limits(OVEX_LINK_DOWN, Service("FSS"), 11000, 0, 20240115, exams,
                                     count);
         }},
        {"examination",
         [](Ovex_LimitsReadOnlyRequests& f, stOvexExams** exams, int* count) {
             return f.Extract_Limits_By_Examination(OVEX_EXAM_1, OVEX_LINK_DOWN, Service("FSS"),
                                                    11000, 0, 0, 20240115, exams, count);
         }},
    };
    for (const Request& request : requests) {
        // Made anew for each request, because the loop body destroys the file's content.
        const LimitsDatabase database(limitstest::AllTables() + MaskRow{"1", "0"}.Insert());
        Ovex_LimitsReadOnlyRequests facade;
        ASSERT_EQ(facade.openConnectionToOvexLimitsDb(database.Path().c_str()), OVEX_OK);
        // The temporary stream is closed at the end of this statement, so the new content is in
        // the file before the request runs. The open above has to come first, or it would be the
        // open that fails.
        std::ofstream(database.Path(), std::ios::trunc) << "no longer a database";
        stOvexExams* exams = kUntouchedExams;
        int count = kUntouchedCount;
        EXPECT_EQ(request.run(facade, &exams, &count), OVEX_ERROR) << request.name;
        EXPECT_EQ(exams, nullptr) << request.name;
        EXPECT_EQ(count, 0) << request.name;
    }
}

TEST_F(Facade, ConvertsBaseLayerStatus) {
    // Status codes other than 0 and 1 must become an error, including 2 and -2, which lie outside
    // the range -1 to 1.
    const struct {
        std::int32_t status;
        stOvexStatus expected;
    } cases[] = {
        {0, OVEX_OK}, {1, OVEX_WARNING}, {-1, OVEX_ERROR}, {2, OVEX_ERROR}, {-2, OVEX_ERROR}};
    // No database is opened: the conversion does not depend on the connection.
    Ovex_LimitsReadOnlyRequests facade;
    for (const auto& c : cases) {
        EXPECT_EQ(facade.convertStNib4Status(static_cast<stNib4Status>(c.status)), c.expected)
            << c.status;
    }
}

// Copies and assigned facades see one database: opening or closing through any
// of them is seen through the others, and it stays open until the last goes.
TEST_F(Facade, CopiesShareTheDatabase) {
    const LimitsDatabase database(SampleTables());
    // Probes the connection with a latitude lookup that succeeds on the sample tables. On a closed
    // facade the probe also sends an event, which matters to the counts below.
    const auto isOpen = [](Ovex_LimitsReadOnlyRequests& facade) {
        double limit = 0;
        return facade.CalulationOvexLimitByLatitude(45.0, limit) == OVEX_OK;
    };

    // Held by pointer so that it can be destroyed in the middle of the test while its copies live
    // on.
    std::unique_ptr<Ovex_LimitsReadOnlyRequests> original(new Ovex_LimitsReadOnlyRequests());
    // Copied while nothing is open yet, so the sharing must cover the later open too.
    Ovex_LimitsReadOnlyRequests copy(*original);
    ASSERT_EQ(copy.openConnectionToOvexLimitsDb(database.Path().c_str()), OVEX_OK);
    EXPECT_TRUE(isOpen(*original));

    Ovex_LimitsReadOnlyRequests assigned;
    ASSERT_EQ(assigned.openConnectionToOvexLimitsDb(database.Path().c_str()), OVEX_OK);
    assigned = *original;  // releases (and closes) the database assigned had opened
    Ovex_LimitsReadOnlyRequests& alias = assigned;
    assigned = alias;  // self-assignment
    // The facade that the other two were copied from goes away; they must still keep the database
    // open.
    original.reset();
    EXPECT_TRUE(isOpen(copy));
    EXPECT_TRUE(isOpen(assigned));

    EXPECT_EQ(assigned.closeConnectionToOvexLimitsDb(), OVEX_OK);
    // Drops earlier events, so the single one counted below comes from the probe of the copy.
    recorded_events::Clear();
    EXPECT_FALSE(isOpen(copy));
    EXPECT_EQ(recorded_events::CountWithMessage("No connection to database"), 1u);

    // An assignment onto the last facade holding open managers destroys them and
    // takes the other's state.
    Ovex_LimitsReadOnlyRequests lone;
    ASSERT_EQ(lone.openConnectionToOvexLimitsDb(database.Path().c_str()), OVEX_OK);
    // By now the copy's database is closed, so taking its state leaves this facade closed although
    // it had just opened a file itself.
    lone = copy;
    EXPECT_FALSE(isOpen(lone));
}

}  // namespace
