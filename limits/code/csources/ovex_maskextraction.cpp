#include "ovex_maskextraction.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "ovex_examsarray.h"
#include "ovex_limitsqueries.h"
#include "s_databaseconnection.h"
#include "s_missingnumber.h"

namespace ovex_limits {
namespace {

constexpr double kDiameterScale = 0.01;

static_assert(OVEX_MISSING_NUMBER == S_MISSING_NUMBER,
              "a NULL double field reads as the records' mark for a missing number");

// Owns the array under construction and the caller's outputs. Unless
// Complete() is reached, it releases the array and its steps and resets the
// outputs, whatever way the extraction ends: a failed query leaves no value
// of the caller's behind that could be taken for a result.
class ExtractionOutput {
  public:
    ExtractionOutput(stOvexExams** exams, int* count) : exams_(exams), count_(count) {}
    ExtractionOutput(const ExtractionOutput&) = delete;
    ExtractionOutput& operator=(const ExtractionOutput&) = delete;
    ~ExtractionOutput() {
        if (!engaged_) return;
        ReleaseExams(records_, size_);
        *count_ = 0;
        *exams_ = nullptr;
    }

    void SetEmpty() {
        *count_ = 0;
        *exams_ = nullptr;
    }
    stOvexExams* Allocate(int size) {
        *count_ = size;
        records_ = AllocateExams(size);
        size_ = size;
        return records_;
    }
    void Publish() { *exams_ = records_; }
    void Complete() { engaged_ = false; }

  private:
    stOvexExams** exams_;
    int* count_;
    bool engaged_ = true;
    stOvexExams* records_ = nullptr;
    int size_ = 0;
};

// Counts the rows from the current one to the end. A count that does not fit
// the int the host receives fails like an oversized allocation.
int CountRows(ado::Recordset& rows) {
    int n = 0;
    while (!rows.GetEOF()) {
        if (n == INT_MAX) throw std::bad_array_new_length();
        ++n;
        rows.MoveNext();
    }
    return n;
}

// Copies text into a field of N characters, cut to N - 1 and NUL-terminated.
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

std::int32_t ReadDateNumber(const S_DatabaseConnection& db, const ado::_RecordsetPtr& rows,
                            const char* yearField, const char* monthField, const char* dayField,
                            std::int32_t whenNull) {
    if (db.GetStringField(rows, yearField).empty()) return whenNull;
    return static_cast<std::int32_t>(
        db.GetDateFields(rows, yearField, monthField, dayField).GetDateNumber());
}

// Fills mask from the current row; returns the identifier its steps are
// queried with (MASK_ID read as a signed number, -1 for NULL).
std::int32_t ReadMask(const S_DatabaseConnection& db, const ado::_RecordsetPtr& rows,
                      stOvexExams& mask) {
    mask.validFrom = ReadDateNumber(db, rows, "d_valid_from_yyyy", "d_valid_from_mm",
                                    "d_valid_from_dd", OVEX_OPEN_VALID_FROM);
    mask.validTo = ReadDateNumber(db, rows, "d_valid_to_yyyy", "d_valid_to_mm", "d_valid_to_dd",
                                  OVEX_OPEN_VALID_TO);
    CopyText(mask.rrReference, db.GetStringField(rows, "RR_REFERENCE"));
    CopyText(mask.ruleType, db.GetStringField(rows, "RULE_TYPE"));
    // Read unsigned so that a negative identifier fails; NULL arrives as -1.
    mask.maskId = static_cast<std::int32_t>(db.GetUnsignedLongField(rows, "MASK_ID"));
    mask.maskArgmt = static_cast<std::int32_t>(db.GetUnsignedLongField(rows, "MASK_ARGMT"));
    mask.freqMin = db.GetDoubleField(rows, "FREQ_MIN");
    mask.freqMax = db.GetDoubleField(rows, "FREQ_MAX");
    CopyText(mask.rrRegion, db.GetStringField(rows, "RR_REGION"));
    CopyText(mask.rrService, db.GetStringField(rows, "RR_SERVICE"));
    CopyText(mask.linkDirection, db.GetStringField(rows, "LINK_DIRECTION"));
    mask.rfDiam = db.GetDoubleField(rows, "RF_DIAM");
    if (mask.rfDiam != OVEX_MISSING_NUMBER) mask.rfDiam *= kDiameterScale;
    mask.rfBandWdth = db.GetDoubleField(rows, "RF_BAND_WDTH");
    CopyText(mask.rfPattern, db.GetStringField(rows, "RF_PATTERN"));
    CopyText(mask.rfPatternRr, db.GetStringField(rows, "RF_PATTERN_RR"));
    return db.GetLongField(rows, "MASK_ID");
}

void ReadStep(const S_DatabaseConnection& db, const ado::_RecordsetPtr& rows, bool withSpecialCase,
              stOvexMaskStep& step) {
    step.ovexValue = db.GetDoubleField(rows, "OVEX");
    step.timePercent = db.GetDoubleField(rows, "TIME_PERCENT");
    if (!withSpecialCase) return;
    step.adjustFact = db.GetDoubleField(rows, "ADJUST_FACT");
    step.rfBeamWdth = db.GetDoubleField(rows, "RF_BEAM_WDTH");
    step.rfDiam = db.GetDoubleField(rows, "RF_DIAM");
    step.esLongMin = db.GetDoubleField(rows, "ES_LONG_MIN");
    step.esLongMax = db.GetDoubleField(rows, "ES_LONG_MAX");
    step.esLatMin = db.GetDoubleField(rows, "ES_LAT_MIN");
    step.esLatMax = db.GetDoubleField(rows, "ES_LAT_MAX");
    step.esMinGain = db.GetDoubleField(rows, "ES_MIN_GAIN");
    step.esMinElev = db.GetDoubleField(rows, "ES_MIN_ELEV");
    step.gsoBssLong = db.GetDoubleField(rows, "GSO_BSS_LONG");
    step.gsoMaxInclin = db.GetDoubleField(rows, "GSO_MAX_INCLIN");
    step.ngsoMinAlt = db.GetDoubleField(rows, "NGSO_MIN_ALT");
    step.ngsoMaxAlt = db.GetDoubleField(rows, "NGSO_MAX_ALT");
    step.esG2tMin = db.GetDoubleField(rows, "ES_G2T_MIN");
    step.esEmiBdwidthMin = db.GetDoubleField(rows, "ES_EMI_BDWIDTH_MIN");
}

// Queries and attaches the steps of mask. The steps array is attached as soon
// as it exists, so the owner of the masks releases it on any failure.
void AttachSteps(const S_DatabaseConnection& db, std::int32_t stepMaskId, stOvexExams& mask) {
    const bool fromTimeTable = mask.maskArgmt == 0;
    ado::_RecordsetPtr rows = db.ExecuteSql(BuildStepQuery(fromTimeTable, stepMaskId));
    const int stepCount = CountRows(*rows);
    mask.nbSteps = stepCount;
    if (stepCount > 0) {
        mask.steps = AllocateSteps(stepCount);
        rows->MoveFirst();
        for (int i = 0; i < stepCount; ++i) {
            ReadStep(db, rows, !fromTimeTable, mask.steps[i]);
            rows->MoveNext();
        }
    }
    rows->Close();
}

}  // namespace

EngineResult ExtractMasks(const S_DatabaseConnection& db, const std::string& maskQuery,
                          const char* operation, stOvexExams** exams, int* count) {
    ExtractionOutput output(exams, count);
    EngineResult result;
    try {
        ado::_RecordsetPtr rows = db.ExecuteSql(maskQuery);
        if (rows->GetEOF()) {
            output.SetEmpty();
            rows->Close();
            output.Complete();
            result.status = OVEX_WARNING;
            return result;
        }
        const int maskCount = CountRows(*rows);
        stOvexExams* masks = output.Allocate(maskCount);
        rows->MoveFirst();
        // Rows that vanished between the two passes leave their records zeroed.
        for (int i = 0; i < maskCount && !rows->GetEOF(); ++i) {
            const std::int32_t stepMaskId = ReadMask(db, rows, masks[i]);
            AttachSteps(db, stepMaskId, masks[i]);
            rows->MoveNext();
        }
        output.Publish();
        rows->Close();
        output.Complete();
        return result;
    } catch (const com::_com_error& error) {
        return QueryFailed(__FILE__, __LINE__, operation, error);
    }
}

}  // namespace ovex_limits
