// The records and status codes that cross the library's boundary. Hosts are
// built against these declarations, so the members, their order and their
// widths are part of the interface. All records are plain data; texts are
// single-byte and NUL-terminated.
//
// A record never says "NULL" explicitly. A NULL column arrives as a fixed
// value chosen by the field's kind:
//
//   kind of field                    value of a NULL column
//   double                           -99999.0
//   32-bit integer (number column)   -1
//   text                             "" (the empty text)
//   stOvexExams::validFrom           0         (open lower validity bound)
//   stOvexExams::validTo             99999999  (open upper validity bound)
//
// -99999 is the library-wide mark for a missing number. A text column longer
// than its field is cut at the field's width, keeping the terminating NUL.
#ifndef OVEX_LIMITSTYPES_H
#define OVEX_LIMITSTYPES_H

#include <cstdint>

// The mark for a missing number: a NULL double column, a latitude limit not
// found, an examination selection that selects no mask identifier.
constexpr double OVEX_MISSING_NUMBER = -99999.0;
// stOvexExams::validFrom and validTo of a mask whose bound is NULL (open).
constexpr std::int32_t OVEX_OPEN_VALID_FROM = 0;
constexpr std::int32_t OVEX_OPEN_VALID_TO = 99999999;

// The result of every public operation.
enum stOvexStatus : std::int32_t {
    OVEX_OK = 0,       // done; for an extraction, at least one mask was returned
    OVEX_WARNING = 1,  // nothing found (an extraction matched no mask)
    OVEX_ERROR = -1,   // failed: an argument outside its values, or a database failure
};

// The link direction of the masks to extract. Stored in column LINK_DIRECTION
// as "down", "up" and "is". Any other value fails the extraction.
enum stOvexLinkDirectType : std::int32_t {
    OVEX_LINK_DOWN = 1,
    OVEX_LINK_UP = 2,
    OVEX_LINK_IS = 3,
};

// Which kinds of mask an examination extracts. Any other value fails.
enum stOvexExamCode : std::int32_t {
    OVEX_EXAM_1 = 1,  // masks whose MASK_ARGMT is not 6
    OVEX_EXAM_2 = 2,  // MASK_ARGMT 6; MASK_ID 150 or 152, or 151 or 153, by the selection value
    OVEX_EXAM_3 = 3,  // MASK_ARGMT 6; MASK_ID 154 or 156, or 155 or 157, by the selection value
};

// A service code of at most 5 characters. The extractions accept only "FSS"
// and "BSS" (case matters).
struct stOvexServCode {
    char servCode[6];
};

// A class-of-station code of two characters.
struct stOvexStnCls {
    char stnCls[3];
};

// One step of a mask: one row of OVEX_TIME or of OVEX_SPECIAL_CASES, each field
// the column of the same name. For a mask whose maskArgmt is 0 (steps from
// OVEX_TIME) only ovexValue and timePercent carry values; the other fifteen
// are zero.
struct stOvexMaskStep {
    double ovexValue;        // OVEX: the limit value of this step
    double timePercent;      // TIME_PERCENT
    double adjustFact;       // ADJUST_FACT
    double rfBeamWdth;       // RF_BEAM_WDTH
    double rfDiam;           // RF_DIAM as stored (not scaled)
    double esLongMin;        // ES_LONG_MIN
    double esLongMax;        // ES_LONG_MAX
    double esLatMin;         // ES_LAT_MIN
    double esLatMax;         // ES_LAT_MAX
    double esMinGain;        // ES_MIN_GAIN
    double esMinElev;        // ES_MIN_ELEV
    double gsoBssLong;       // GSO_BSS_LONG
    double gsoMaxInclin;     // GSO_MAX_INCLIN
    double ngsoMinAlt;       // NGSO_MIN_ALT
    double ngsoMaxAlt;       // NGSO_MAX_ALT
    double esG2tMin;         // ES_G2T_MIN
    double esEmiBdwidthMin;  // ES_EMI_BDWIDTH_MIN
};

// One extracted limit mask: one row of RF_OVEX_MASK with its steps attached.
//
// Ownership: the library allocates the array of records and each record's
// steps array. The host never frees them itself; it hands the array and its
// count back to Ovex_LimitsReadOnlyRequests::EmptyStOvexExams.
struct stOvexExams {
    char rrReference[51];    // RR_REFERENCE
    char ruleType[51];       // RULE_TYPE
    std::int32_t validFrom;  // VALID_FROM as yyyymmdd; 0 when NULL
    std::int32_t validTo;    // VALID_TO as yyyymmdd; 99999999 when NULL
    std::int32_t maskId;     // MASK_ID; -1 when NULL
    // MASK_ARGMT; -1 when NULL. 0: steps from OVEX_TIME; any other value:
    // steps from OVEX_SPECIAL_CASES.
    std::int32_t maskArgmt;
    double freqMin;         // FREQ_MIN, lower edge of the frequency range
    double freqMax;         // FREQ_MAX, upper edge
    char rrRegion[4];       // RR_REGION
    char rrService[6];      // RR_SERVICE
    char linkDirection[5];  // LINK_DIRECTION
    double rfDiam;          // RF_DIAM * 0.01; a NULL column gives -99999.0, not scaled
    double rfBandWdth;      // RF_BAND_WDTH
    char rfPattern[13];     // RF_PATTERN
    char rfPatternRr[51];   // RF_PATTERN_RR
    std::int32_t nbSteps;   // number of records in steps
    // The first of nbSteps records in increasing MASK_STEP order; null when
    // nbSteps is 0.
    stOvexMaskStep* steps;
};

static_assert(sizeof(stOvexServCode::servCode) == 6, "servCode holds 5 characters and a NUL");
static_assert(sizeof(stOvexStnCls::stnCls) == 3, "stnCls holds 2 characters and a NUL");
static_assert(sizeof(stOvexExams::rrReference) == 51, "rrReference holds 50 characters");
static_assert(sizeof(stOvexExams::ruleType) == 51, "ruleType holds 50 characters");
static_assert(sizeof(stOvexExams::rrRegion) == 4, "rrRegion holds 3 characters");
static_assert(sizeof(stOvexExams::rrService) == 6, "rrService holds 5 characters");
static_assert(sizeof(stOvexExams::linkDirection) == 5, "linkDirection holds 4 characters");
static_assert(sizeof(stOvexExams::rfPattern) == 13, "rfPattern holds 12 characters");
static_assert(sizeof(stOvexExams::rfPatternRr) == 51, "rfPatternRr holds 50 characters");
static_assert(sizeof(stOvexMaskStep) == 17 * sizeof(double), "seventeen doubles");
static_assert(sizeof(stOvexStatus) == 4 && sizeof(stOvexLinkDirectType) == 4 &&
                  sizeof(stOvexExamCode) == 4,
              "the enumerations are 32 bits wide");

#endif  // OVEX_LIMITSTYPES_H
