// The tool's side of the library: one open limits database and the requests
// the subcommands ask of it, all through the request facade as any host would.
// The extracted records are copied out and the library's arrays handed back at
// once, so nothing the library allocated outlives the call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ovex_limitsreadonlyrequests.h"

namespace ovextool {

// One extracted mask: the record as the library filled it (its steps pointer
// cleared) and a copy of its steps.
struct Mask {
    stOvexExams record;
    std::vector<stOvexMaskStep> steps;
};

struct ExtractRequest {
    stOvexLinkDirectType direction = OVEX_LINK_DOWN;
    std::string service;                     // "FSS" or "BSS"
    double frequency = 0;                    // MHz, the centre of the range
    double bandwidth = 0;                    // Hz, the width of the range
    std::uint32_t date = 0;                  // yyyymmdd
    std::optional<stOvexExamCode> exam;      // extraction by examination when set
    double selection = OVEX_MISSING_NUMBER;  // examination selection; -99999 selects none
};

template <class T>
struct Answer {
    stOvexStatus status = OVEX_ERROR;
    T value{};
};

class LimitsDatabase {
  public:
    // Opens path for reading. False when the library refused it; the reason
    // has then gone to the event-handler library.
    bool Open(const std::string& path);

    // OVEX_OK with the masks, OVEX_WARNING with none, OVEX_ERROR on failure.
    Answer<std::vector<Mask>> Extract(const ExtractRequest& request);
    // The limit at a latitude; value -99999 when no band covers it.
    Answer<double> LimitAtLatitude(double latitude);
    // The generic service of a class of station; empty when no row matches.
    // stationClass must be one or two characters.
    Answer<std::string> ServiceOfStationClass(const std::string& stationClass);

  private:
    Ovex_LimitsReadOnlyRequests facade_;
};

}  // namespace ovextool
