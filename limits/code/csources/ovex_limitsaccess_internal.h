// The four engine operations in the forms the request facade calls. Each hands
// back, beside its status, the failure the facade reports; the exported
// methods of Ovex_LimitsAccess call these and keep only the status. Arguments,
// outputs and statuses are those documented in ovex_limitsaccess.h. Not
// installed.
#pragma once

#include <cstdint>
#include <optional>

#include "com/com_error.h"
#include "ovex_limitsaccess.h"
#include "s_spaceexception.h"

namespace ovex_limits {

// How one engine operation ended.
struct EngineResult {
    stOvexStatus status = OVEX_OK;
    // Set only with OVEX_ERROR: the failure to report, for a query of the
    // operation that failed or an argument refused with a reason. Empty for an
    // argument refused silently (a direction or service outside its values),
    // and when memory ran out while the failure's text was being built.
    std::optional<S_SpaceException> failure;
};

// The failed result of a query of operation: the error in the standard COM
// error text with operation as its context.
EngineResult QueryFailed(const char* sourceFile, std::int32_t line, const char* operation,
                         const com::_com_error& error);

}  // namespace ovex_limits

class Ovex_LimitsAccessInternal {
  public:
    static ovex_limits::EngineResult Extract_Limits(Ovex_LimitsAccess& engine,
                                                    stOvexLinkDirectType direction,
                                                    const stOvexServCode& service, double frequency,
                                                    double bandwidth, std::uint32_t date,
                                                    stOvexExams** exams, int* count);
    static ovex_limits::EngineResult Extract_Limits_By_Examination(
        Ovex_LimitsAccess& engine, stOvexExamCode exam, stOvexLinkDirectType direction,
        const stOvexServCode& service, double frequency, double bandwidth, double selection,
        std::uint32_t date, stOvexExams** exams, int* count);
    static ovex_limits::EngineResult CalulationOvexLimitByLatitude(Ovex_LimitsAccess& engine,
                                                                   double latitude, double& limit);
    static ovex_limits::EngineResult GetServiceCodeFromClassOfStation(Ovex_LimitsAccess& engine,
                                                                      stOvexStnCls stationClass,
                                                                      stOvexServCode& serviceCode);
};
