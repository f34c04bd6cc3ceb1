// The two extractions of the limits engine: the checks of their arguments and
// the mask query they run. Reading the masks is ovex_maskextraction.cpp.
#include <cstdint>
#include <cstring>
#include <string>

#include "ovex_limitsaccess.h"
#include "ovex_limitsaccess_internal.h"
#include "ovex_limitsqueries.h"
#include "ovex_maskextraction.h"
#include "s_databaseconnection.h"
#include "s_onedate.h"

namespace {

// The comparison with this is strict, so a selection of exactly 2500.0 still takes the lower pair
// of masks.
constexpr double kSelectionThreshold = 2500.0;
// BuildMaskQuery tests the arrangement against its own literal 6, so the two values must change
// together.
constexpr std::int32_t kSpecialArrangement = 6;
// The Jet literal holds four digits of the year; a larger year would be
// written as another day.
constexpr std::uint32_t kLargestYear = 9999;

// The text that stands for direction in column LINK_DIRECTION; null for a
// value outside the enumeration.
const char* LinkDirectionText(stOvexLinkDirectType direction) {
    // There is no default case, so a value cast from some other integer falls through to the null
    // below, which Extract turns into a refusal.
    switch (direction) {
        case OVEX_LINK_DOWN:
            return "down";
        case OVEX_LINK_UP:
            return "up";
        case OVEX_LINK_IS:
            return "is";
    }
    return nullptr;
}

// The match is exact: "fss" or "FSS" with a trailing blank is refused.
bool IsAcceptedService(const std::string& service) { return service == "FSS" || service == "BSS"; }

// The Jet literal of the day yyyymmdd. The parts are not checked.
// REQUIRES: date / 10000 <= kLargestYear.
std::string DayLiteral(std::uint32_t date) {
    // For 20240315 the year is 2024, the month (20240315 - 20240000) / 100 = 3 and the day
    // 20240315 - 20240000 - 300 = 15.
    const std::uint32_t year = date / 10000;
    const std::uint32_t month = (date - year * 10000) / 100;
    const std::uint32_t day = date - year * 10000 - month * 100;
    S_OneDate referenceDay;
    referenceDay.SetDate(year, month, day);
    return referenceDay.GetSqlLiteral();
}

// The failure member stays empty, which marks a silent refusal; a caller with a reason to give
// fills it in afterwards.
ovex_limits::EngineResult Refused() {
    ovex_limits::EngineResult result;
    result.status = OVEX_ERROR;
    return result;
}

// The common path of both extractions once the examination is known.
ovex_limits::EngineResult Extract(const S_DatabaseConnection& db, stOvexLinkDirectType direction,
                                  const stOvexServCode& service, double frequency, double bandwidth,
                                  std::uint32_t date, const ovex_limits::MaskQueryFilter& filter,
                                  const char* operation, stOvexExams** exams, int* count) {
    // Tested before anything else, and none of the refusals in this function writes through either
    // pointer.
    if (exams == nullptr || count == nullptr) return Refused();
    // bandwidth is in a unit a million times smaller than frequency's.
    const double halfWidth = bandwidth / 2000000;
    // A frequency of 12000 with a bandwidth of 36000000 gives a half width of 18, hence the bounds
    // 11982 and 12018. The query compares FREQ_MIN with the upper bound and FREQ_MAX with the
    // lower one, both inclusively, so a mask that ends exactly at 11982 is still found.
    const double lower = frequency - halfWidth;
    const double upper = frequency + halfWidth;

    const char* directionText = LinkDirectionText(direction);
    if (directionText == nullptr) return Refused();
    // The length is capped at the array's size, so a code that fills servCode without a
    // terminating null is not read past its end.
    const std::string serviceText(service.servCode,
                                  strnlen(service.servCode, sizeof(service.servCode)));
    if (!IsAcceptedService(serviceText)) return Refused();
    // This has to come before DayLiteral, which relies on it. 99991231 gives 9999 and passes;
    // 100000101 gives 10000 and is refused.
    if (date / 10000 > kLargestYear) {
        ovex_limits::EngineResult result = Refused();
        result.failure = S_SpaceException(
            __FILE__, __LINE__,
            "Invalid date " + std::to_string(date) + ": the year has more than four digits", false);
        return result;
    }

    const std::string sql = ovex_limits::BuildMaskQuery(directionText, serviceText, lower, upper,
                                                        DayLiteral(date), filter);
    // From here on ExtractMasks is responsible for the outputs and for the result.
    return ovex_limits::ExtractMasks(db, sql, operation, exams, count);
}

}  // namespace

stOvexStatus Ovex_LimitsAccess::Extract_Limits(stOvexLinkDirectType direction,
                                               stOvexServCode service, const double& frequency,
                                               const double& bandwidth, const std::uint32_t& date,
                                               stOvexExams** exams, int* count) {
    return Ovex_LimitsAccessInternal::Extract_Limits(*this, direction, service, frequency,
                                                     bandwidth, date, exams, count)
        .status;
}

stOvexStatus Ovex_LimitsAccess::Extract_Limits_By_Examination(
    stOvexExamCode exam, stOvexLinkDirectType direction, stOvexServCode service,
    const double& frequency, const double& bandwidth, const double& selection,
    const std::uint32_t& date, stOvexExams** exams, int* count) {
    return Ovex_LimitsAccessInternal::Extract_Limits_By_Examination(
               *this, exam, direction, service, frequency, bandwidth, selection, date, exams, count)
        .status;
}

ovex_limits::EngineResult Ovex_LimitsAccessInternal::Extract_Limits(
    Ovex_LimitsAccess& engine, stOvexLinkDirectType direction, const stOvexServCode& service,
    double frequency, double bandwidth, std::uint32_t date, stOvexExams** exams, int* count) {
    // The filter keeps its defaults here, whereas the form by examination sets
    // restrictArrangement.
    return Extract(*engine.database, direction, service, frequency, bandwidth, date,
                   ovex_limits::MaskQueryFilter(), "Extract_Limits", exams, count);
}

ovex_limits::EngineResult Ovex_LimitsAccessInternal::Extract_Limits_By_Examination(
    Ovex_LimitsAccess& engine, stOvexExamCode exam, stOvexLinkDirectType direction,
    const stOvexServCode& service, double frequency, double bandwidth, double selection,
    std::uint32_t date, stOvexExams** exams, int* count) {
    ovex_limits::MaskQueryFilter filter;
    filter.restrictArrangement = true;
    // Examination 1 leaves the marker in place, so its selection has no influence on the filter.
    double effectiveSelection = OVEX_MISSING_NUMBER;
    switch (exam) {
        case OVEX_EXAM_1:
            // Any value but 6 makes BuildMaskQuery write "MASK_ARGMT <> 6"; the 0 itself does not
            // reach the SQL.
            filter.arrangement = 0;
            break;
        case OVEX_EXAM_2:
        case OVEX_EXAM_3: {
            filter.arrangement = kSpecialArrangement;
            effectiveSelection = selection;
            const bool upperPair = effectiveSelection > kSelectionThreshold;
            const std::int32_t base = exam == OVEX_EXAM_2 ? 150 : 154;
            // Examination 3 with a selection of 3000 starts from 154 and gets masks 155 and 157;
            // with 2000 it gets 154 and 156. The missing marker also computes the lower pair, but
            // the flag set below then keeps those numbers out of the query.
            filter.firstMaskId = base + (upperPair ? 1 : 0);
            filter.secondMaskId = filter.firstMaskId + 2;
            break;
        }
        default:
            return Refused();
    }
    // The comparison is exact, so only the marker itself drops the condition; another negative
    // selection, such as -1, still restricts the query to the lower pair.
    filter.restrictMaskIds =
        filter.arrangement == kSpecialArrangement && effectiveSelection != OVEX_MISSING_NUMBER;
    return Extract(*engine.database, direction, service, frequency, bandwidth, date, filter,
                   "Extract_Limits_By_Examination", exams, count);
}
