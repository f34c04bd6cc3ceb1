// The limits engine: the four read-only operations on a limits database, run
// through the engine's own copy of an open database connection.
//
// The request facade (ovex_limitsreadonlyrequests.h) builds one engine per
// request. A host may also build one itself from an S_DatabaseConnection of
// the base layer, which this library does not export.
//
// Failures: each operation returns OVEX_ERROR for an argument outside its
// values and for a database error of its own queries (the error's text is not
// passed on; the request facade reports it). A failure of the base layer's field readers
// (S_SpaceException) is not caught: it leaves the operation. Allocation failures leave as
// std::bad_alloc.
#ifndef OVEX_LIMITSACCESS_H
#define OVEX_LIMITSACCESS_H

#include <cstdint>

#include "ovex_limitsexport.h"
#include "ovex_limitstypes.h"

class S_DatabaseConnection;
class Ovex_LimitsAccessInternal;

class OVEX_LIMITS_API Ovex_LimitsAccess {
  public:
    // Allocates the engine's own copy of db. The copy shares db's open
    // database but never closes it; db must stay open while the engine is used.
    explicit Ovex_LimitsAccess(const S_DatabaseConnection& db);
    // Each engine owns a connection copy of its own, made from the other's.
    Ovex_LimitsAccess(const Ovex_LimitsAccess& other);
    // Replaces this engine's connection copy by a new copy of other's; the old
    // one is destroyed.
    Ovex_LimitsAccess& operator=(const Ovex_LimitsAccess& other);
    virtual ~Ovex_LimitsAccess();

    // Finds every mask of RF_OVEX_MASK for the link direction and the service
    // whose frequency range overlaps or touches
    // [frequency - bandwidth / 2e6, frequency + bandwidth / 2e6] and whose
    // validity (an absent bound counting as open) holds on the day date, given
    // as yyyymmdd. Masks come ordered by RULE_ID, RR_REFERENCE, MASK_ID,
    // FREQ_MIN, FREQ_MAX, RF_DIAM, RF_BAND_WDTH, each with its steps. The
    // bounds meet the database's values with every digit kept: each goes into
    // the query as the shortest decimal text that reads back as the same
    // double (12345.67 stays 12345.67 and never meets a FREQ_MIN of 12345.68).
    //
    // Returns OVEX_OK with *exams = the array and *count = its length (at
    // least 1); OVEX_WARNING with *exams = null and *count = 0 when no mask
    // matched; OVEX_ERROR for a direction other than 1 to 3, a service other
    // than "FSS" or "BSS", a date whose year (date / 10000) has more than four
    // digits, a null exams or count, or a database error.
    // Outputs are untouched by an argument failure. After any later failure,
    // also one that leaves as an exception, nothing stays allocated and
    // *count = 0, *exams = null.
    //
    // The caller owns the returned array: hand it to
    // Ovex_LimitsReadOnlyRequests::EmptyStOvexExams with its count.
    stOvexStatus Extract_Limits(stOvexLinkDirectType direction, stOvexServCode service,
                                const double& frequency, const double& bandwidth,
                                const std::uint32_t& date, stOvexExams** exams, int* count);

    // Extract_Limits restricted to the masks of one examination:
    //   OVEX_EXAM_1  MASK_ARGMT other than 6; selection is ignored;
    //   OVEX_EXAM_2  MASK_ARGMT 6 and MASK_ID 150 or 152 (selection <= 2500)
    //                or 151 or 153 (selection > 2500);
    //   OVEX_EXAM_3  the same with 154 or 156, and 155 or 157.
    // A selection of -99999.0 drops the MASK_ID condition. A mask whose
    // MASK_ARGMT is NULL is selected by no examination. Any other exam gives
    // OVEX_ERROR before anything else is looked at. Results, outputs and
    // failures otherwise as Extract_Limits.
    stOvexStatus Extract_Limits_By_Examination(stOvexExamCode exam, stOvexLinkDirectType direction,
                                               stOvexServCode service, const double& frequency,
                                               const double& bandwidth, const double& selection,
                                               const std::uint32_t& date, stOvexExams** exams,
                                               int* count);

    // The limit for an earth station at latitude (degrees, north positive)
    // from the latitude bands of mask 75 in OVEX_SPECIAL_CASES:
    // OVEX + ADJUST_FACT * |latitude|. North of and at the equator a band
    // covers (ES_LAT_MIN, ES_LAT_MAX]; south of it [ES_LAT_MIN, ES_LAT_MAX),
    // so an edge belongs to the band nearer the equator. The latitude is
    // compared with every digit kept, as the bounds of Extract_Limits are.
    //
    // Sets limit to -99999.0 first. Returns OVEX_OK with limit set from the
    // first matching row; OVEX_OK with limit -99999.0 when the latitude lies
    // outside -90 to 90 or is not a number (no query), when no row matches,
    // or when that row's OVEX or ADJUST_FACT is NULL; OVEX_ERROR with limit
    // -99999.0 on a database error.
    stOvexStatus CalulationOvexLimitByLatitude(const double& latitude, double& limit);

    // The generic service code of a class of station from RF_SERVICE_CLASS: a
    // row matches when the class (its first two characters upper-cased) equals
    // its SPACE_STATION_CLASS, BASE_TRANSMIT_CLASS or ROAMING_RECEIVE_CLASS.
    //
    // Returns OVEX_OK with serviceCode set from the first matching row
    // (trailing spaces removed, "" for NULL, a text longer than 5 characters
    // cut to 5); OVEX_OK with serviceCode untouched when no row matches;
    // OVEX_ERROR with serviceCode untouched on a database error.
    stOvexStatus GetServiceCodeFromClassOfStation(stOvexStnCls stationClass,
                                                  stOvexServCode& serviceCode);

  private:
    // The facade's forms of the four operations, which also hand back the
    // failure to report (not installed).
    friend class Ovex_LimitsAccessInternal;

    S_DatabaseConnection* database;  // owned
};

#endif  // OVEX_LIMITSACCESS_H
