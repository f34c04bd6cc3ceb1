#include "ovex_maskextraction.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "ovex_examsarray.h"
#include "ovex_limitsqueries.h"
#include "s_databaseconnection.h"
#include "s_missingnumber.h"

namespace ovex_limits {
namespace {

constexpr double kDiameterScale = 0.01;

static_assert(OVEX_MISSING_NUMBER == S_MISSING_NUMBER,
              "a NULL double field reads as the records' mark for a missing number");

// Records read before the count is known: a mask query's rows are read once,
// as they come, and the host's array is made at its exact size afterwards.
constexpr std::size_t kRecordsReserved = 16;
constexpr std::size_t kStepsReserved = 32;

// Owns the records under construction, the host's array once made and the
// caller's outputs. Unless Complete() is reached, it releases the records
// and their steps and resets the outputs, whatever way the extraction ends:
// a failed query leaves no value of the caller's behind that could be taken
// for a result.
class ExtractionOutput {
  public:
    ExtractionOutput(stOvexExams** exams, int* count) : exams_(exams), count_(count) {}
    ExtractionOutput(const ExtractionOutput&) = delete;
    ExtractionOutput& operator=(const ExtractionOutput&) = delete;
    ~ExtractionOutput() {
        if (!engaged_) return;
        for (stOvexExams& record : read_) delete[] record.steps;
        ReleaseExams(records_, size_);
        *count_ = 0;
        *exams_ = nullptr;
    }

    void SetEmpty() {
        *count_ = 0;
        *exams_ = nullptr;
    }
    // A zeroed record after those read, valid until the next Add. A count
    // that would not fit the int the host receives fails like an oversized
    // allocation.
    stOvexExams& Add() {
        if (read_.size() == static_cast<std::size_t>(INT_MAX)) throw std::bad_array_new_length();
        if (read_.empty()) read_.reserve(kRecordsReserved);
        return read_.emplace_back();
    }
    // Moves the records read, steps and all, into the host's array and hands
    // it and its count over.
    void Publish() {
        const int size = static_cast<int>(read_.size());
        records_ = CopyExams(read_.data(), size);
        size_ = size;
        read_.clear();
        *count_ = size;
        *exams_ = records_;
    }
    void Complete() { engaged_ = false; }

  private:
    stOvexExams** exams_;
    int* count_;
    bool engaged_ = true;
    std::vector<stOvexExams> read_;  // each owns its steps until Publish
    stOvexExams* records_ = nullptr;
    int size_ = 0;
};

// The columns of the mask query, each looked up once per result and then read
// by position on every row, all of a row's at once (kMaskColumnNames[c] is
// the name of column c).
enum MaskColumn : std::size_t {
    kValidFromYear,
    kValidFromMonth,
    kValidFromDay,
    kValidToYear,
    kValidToMonth,
    kValidToDay,
    kRrReference,
    kRuleType,
    kMaskId,
    kMaskArgmt,
    kFreqMin,
    kFreqMax,
    kRrRegion,
    kRrService,
    kLinkDirection,
    kRfDiam,
    kRfBandWdth,
    kRfPattern,
    kRfPatternRr,
    kMaskColumnCount
};
constexpr const char* kMaskColumnNames[] = {
    "d_valid_from_yyyy", "d_valid_from_mm", "d_valid_from_dd", "d_valid_to_yyyy", "d_valid_to_mm",
    "d_valid_to_dd",     "RR_REFERENCE",    "RULE_TYPE",       "MASK_ID",         "MASK_ARGMT",
    "FREQ_MIN",          "FREQ_MAX",        "RR_REGION",       "RR_SERVICE",      "LINK_DIRECTION",
    "RF_DIAM",           "RF_BAND_WDTH",    "RF_PATTERN",      "RF_PATTERN_RR",
};
static_assert(sizeof kMaskColumnNames / sizeof kMaskColumnNames[0] == kMaskColumnCount,
              "every mask column is named");
static_assert(kMaskColumnCount <= S_ResolvedFields::kMaxFields, "a mask's columns are one set");

// The columns of a step query the records take, in the order of the step's
// members: OVEX and TIME_PERCENT from either table, the rest only from the
// special cases, whose names are looked up only for that table. The members
// lie one after another (checked below), so a row's numbers are copied into
// a step at once.
struct StepColumn {
    const char* name;
    std::size_t offset;  // of the member in stOvexMaskStep
};
constexpr StepColumn kStepColumns[] = {
    {"OVEX", offsetof(stOvexMaskStep, ovexValue)},
    {"TIME_PERCENT", offsetof(stOvexMaskStep, timePercent)},
    {"ADJUST_FACT", offsetof(stOvexMaskStep, adjustFact)},
    {"RF_BEAM_WDTH", offsetof(stOvexMaskStep, rfBeamWdth)},
    {"RF_DIAM", offsetof(stOvexMaskStep, rfDiam)},
    {"ES_LONG_MIN", offsetof(stOvexMaskStep, esLongMin)},
    {"ES_LONG_MAX", offsetof(stOvexMaskStep, esLongMax)},
    {"ES_LAT_MIN", offsetof(stOvexMaskStep, esLatMin)},
    {"ES_LAT_MAX", offsetof(stOvexMaskStep, esLatMax)},
    {"ES_MIN_GAIN", offsetof(stOvexMaskStep, esMinGain)},
    {"ES_MIN_ELEV", offsetof(stOvexMaskStep, esMinElev)},
    {"GSO_BSS_LONG", offsetof(stOvexMaskStep, gsoBssLong)},
    {"GSO_MAX_INCLIN", offsetof(stOvexMaskStep, gsoMaxInclin)},
    {"NGSO_MIN_ALT", offsetof(stOvexMaskStep, ngsoMinAlt)},
    {"NGSO_MAX_ALT", offsetof(stOvexMaskStep, ngsoMaxAlt)},
    {"ES_G2T_MIN", offsetof(stOvexMaskStep, esG2tMin)},
    {"ES_EMI_BDWIDTH_MIN", offsetof(stOvexMaskStep, esEmiBdwidthMin)},
};
constexpr std::size_t kStepColumnCount = sizeof kStepColumns / sizeof kStepColumns[0];

constexpr bool StepMembersFollowTheColumns() {
    for (std::size_t i = 0; i < kStepColumnCount; ++i) {
        if (kStepColumns[i].offset != i * sizeof(double)) return false;
    }
    return sizeof(stOvexMaskStep) == kStepColumnCount * sizeof(double);
}
static_assert(StepMembersFollowTheColumns(),
              "a step's members are the doubles of kStepColumns, in that order, and nothing else");
constexpr std::size_t kTimeStepColumnCount = 2;

// The names alone, side by side, as a set of fields is resolved from.
struct StepColumnNames {
    const char* names[kStepColumnCount];
};
constexpr StepColumnNames NamesOfTheStepColumns() {
    StepColumnNames names{};
    for (std::size_t i = 0; i < kStepColumnCount; ++i) names.names[i] = kStepColumns[i].name;
    return names;
}
constexpr StepColumnNames kStepColumnNames = NamesOfTheStepColumns();
static_assert(kStepColumnCount <= S_ResolvedFields::kMaxFields, "a step's columns are one set");

// The step columns of one result, each looked up once and then read by
// position on every row, all of a row's at once.
S_ResolvedFields ResolveStepColumns(const S_DatabaseConnection& db, const ado::_RecordsetPtr& rows,
                                    bool withSpecialCase) {
    return db.ResolveFields(rows, kStepColumnNames.names,
                            withSpecialCase ? kStepColumnCount : kTimeStepColumnCount);
}

// The date's number, or whenNull when the year's text is empty (the one case
// in which the date read is null).
std::int32_t ReadDateNumber(const S_DatabaseConnection& db, const ado::_RecordsetPtr& rows,
                            const S_ResolvedFields& columns, const S_FieldsRow& row,
                            MaskColumn year, std::int32_t whenNull) {
    const S_OneDate date = db.GetDateFields(rows, columns, row, year, year + 1, year + 2);
    if (date.IsNull()) return whenNull;
    return static_cast<std::int32_t>(date.GetDateNumber());
}

// Copies a text field into a record's field of N characters, cut to N - 1
// and NUL-terminated.
template <std::size_t N>
void CopyText(const S_DatabaseConnection& db, const ado::_RecordsetPtr& rows,
              const S_ResolvedFields& columns, const S_FieldsRow& row, MaskColumn field,
              char (&out)[N]) {
    db.CopyStringField(rows, columns, row, field, out, static_cast<std::int32_t>(N));
}

// Fills mask from the current row, read into row; returns the identifier its
// steps are queried with (MASK_ID read as a signed number, -1 for NULL).
std::int32_t ReadMask(const S_DatabaseConnection& db, const ado::_RecordsetPtr& rows,
                      const S_ResolvedFields& columns, S_FieldsRow& row, stOvexExams& mask) {
    db.ReadRow(rows, columns, &row);
    mask.validFrom = ReadDateNumber(db, rows, columns, row, kValidFromYear, OVEX_OPEN_VALID_FROM);
    mask.validTo = ReadDateNumber(db, rows, columns, row, kValidToYear, OVEX_OPEN_VALID_TO);
    CopyText(db, rows, columns, row, kRrReference, mask.rrReference);
    CopyText(db, rows, columns, row, kRuleType, mask.ruleType);
    // Read unsigned so that a negative identifier fails; NULL arrives as -1.
    mask.maskId = static_cast<std::int32_t>(db.GetUnsignedLongField(rows, columns, row, kMaskId));
    mask.maskArgmt =
        static_cast<std::int32_t>(db.GetUnsignedLongField(rows, columns, row, kMaskArgmt));
    mask.freqMin = db.GetDoubleField(rows, columns, row, kFreqMin);
    mask.freqMax = db.GetDoubleField(rows, columns, row, kFreqMax);
    CopyText(db, rows, columns, row, kRrRegion, mask.rrRegion);
    CopyText(db, rows, columns, row, kRrService, mask.rrService);
    CopyText(db, rows, columns, row, kLinkDirection, mask.linkDirection);
    mask.rfDiam = db.GetDoubleField(rows, columns, row, kRfDiam);
    if (mask.rfDiam != OVEX_MISSING_NUMBER) mask.rfDiam *= kDiameterScale;
    mask.rfBandWdth = db.GetDoubleField(rows, columns, row, kRfBandWdth);
    CopyText(db, rows, columns, row, kRfPattern, mask.rfPattern);
    CopyText(db, rows, columns, row, kRfPatternRr, mask.rfPatternRr);
    return db.GetLongField(rows, columns, row, kMaskId);
}

// The step of the current row: the numbers of the result's step columns in
// their order, zero for the members its table has no column for.
stOvexMaskStep ReadStep(const S_DatabaseConnection& db, const ado::_RecordsetPtr& rows,
                        const S_ResolvedFields& columns) {
    double values[kStepColumnCount];
    db.GetDoubleFields(rows, columns, values);
    std::fill(values + columns.count, values + kStepColumnCount, 0.0);
    stOvexMaskStep step;
    std::memcpy(&step, values, sizeof step);
    return step;
}

// The step columns found on the first step query of each table in one
// extraction, kept for the next ones while each still resolves as before.
struct KnownStepColumns {
    std::optional<S_ResolvedFields> time;
    std::optional<S_ResolvedFields> specialCase;
};

// Queries and attaches the steps of mask, read once into steps (the
// extraction's buffer, reused for every mask, as stepQuery is for the query's
// text) and then copied into an array of their exact number. The steps array is attached as soon as
// it exists, so the owner of the masks releases it on any failure.
void AttachSteps(const S_DatabaseConnection& db, std::int32_t stepMaskId, stOvexExams& mask,
                 KnownStepColumns& known, std::vector<stOvexMaskStep>& steps,
                 std::string& stepQuery) {
    const bool fromTimeTable = mask.maskArgmt == 0;
    BuildStepQuery(fromTimeTable, stepMaskId, &stepQuery);
    ado::_RecordsetPtr rows = db.ExecuteSql(stepQuery, ado::adOpenForwardOnly);
    steps.clear();
    if (!rows->GetEOF()) {
        std::optional<S_ResolvedFields>& columns = fromTimeTable ? known.time : known.specialCase;
        if (!columns || !db.StillResolves(rows, *columns)) {
            columns = ResolveStepColumns(db, rows, !fromTimeTable);
        }
        if (steps.capacity() == 0) steps.reserve(kStepsReserved);
        do {
            // As many as the int the host receives holds, like an allocation's size.
            if (steps.size() == static_cast<std::size_t>(INT_MAX)) {
                throw std::bad_array_new_length();
            }
            steps.push_back(ReadStep(db, rows, *columns));
            rows->MoveNext();
        } while (!rows->GetEOF());
    }
    mask.nbSteps = static_cast<int>(steps.size());
    if (!steps.empty()) {
        mask.steps = CopySteps(steps.data(), mask.nbSteps);
    }
    rows->Close();
}

}  // namespace

EngineResult ExtractMasks(const S_DatabaseConnection& db, const std::string& maskQuery,
                          const char* operation, stOvexExams** exams, int* count) {
    ExtractionOutput output(exams, count);
    EngineResult result;
    try {
        // Each result is walked once, forward: rows as they come, nothing kept.
        ado::_RecordsetPtr rows = db.ExecuteSql(maskQuery, ado::adOpenForwardOnly);
        if (rows->GetEOF()) {
            output.SetEmpty();
            rows->Close();
            output.Complete();
            result.status = OVEX_WARNING;
            return result;
        }
        const S_ResolvedFields columns = db.ResolveFields(rows, kMaskColumnNames, kMaskColumnCount);
        S_FieldsRow row;
        KnownStepColumns stepColumns;
        std::vector<stOvexMaskStep> steps;
        std::string stepQuery;
        do {
            stOvexExams& mask = output.Add();
            // The row's texts are copied before its steps' query runs.
            const std::int32_t stepMaskId = ReadMask(db, rows, columns, row, mask);
            AttachSteps(db, stepMaskId, mask, stepColumns, steps, stepQuery);
            rows->MoveNext();
        } while (!rows->GetEOF());
        output.Publish();
        rows->Close();
        output.Complete();
        return result;
    } catch (const com::_com_error& error) {
        return QueryFailed(__FILE__, __LINE__, operation, error);
    }
}

}  // namespace ovex_limits
