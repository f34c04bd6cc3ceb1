// Runs one request a fixed number of times under callgrind's instruction
// count, through the facade or through its floor, so that the two counts per
// request can be compared without the timing noise of a shared machine:
//
//   valgrind --tool=callgrind --collect-atstart=no --instr-atstart=no
//       ovex_count_instructions DB facade|floor extract|sweep|latitude|service [N]
//
// "sweep" is the extraction with another frequency each time
// (ProbeRequest::SweepFrequency), as hosts vary their requests.
//
// The first request is run before counting starts, so that opening the file,
// preparing statements and filling SQLite's page cache are not counted. The
// count per request is callgrind's total divided by N (default 300).
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "floor_requests.h"
#include "limits_db_generator.h"
#include "ovex_limitsreadonlyrequests.h"

namespace {

using ovex_bench::FloorRequests;
using ovex_bench::ProbeRequest;

// The frequency of the next request of kind: the probe's, or the next of the sweep.
std::function<double()> Frequencies(const std::string& kind) {
    if (kind == "sweep") {
        return [i = 0]() mutable { return ProbeRequest::SweepFrequency(i++); };
    }
    return [] { return ProbeRequest::kFrequency; };
}

std::function<void()> FacadeRequest(Ovex_LimitsReadOnlyRequests& facade, const std::string& kind) {
    if (kind == "extract" || kind == "sweep") {
        return [&facade, frequency = Frequencies(kind)] {
            stOvexServCode service = {};
            std::strcpy(service.servCode, "FSS");
            stOvexExams* exams = nullptr;
            int count = 0;
            // A frequency without a mask in the sweep is a warning, not a failure.
            if (facade.Extract_Limits(OVEX_LINK_DOWN, service, frequency(),
                                      ProbeRequest::kBandwidth, ProbeRequest::kDay, &exams,
                                      &count) == OVEX_ERROR) {
                throw std::runtime_error("the extraction failed");
            }
            facade.EmptyStOvexExams(exams, count);
        };
    }
    if (kind == "latitude") {
        return [&facade] {
            double limit = 0;
            facade.CalulationOvexLimitByLatitude(ProbeRequest::kLatitude, limit);
        };
    }
    return [&facade] {
        stOvexStnCls stationClass = {};
        std::memcpy(stationClass.stnCls, ProbeRequest::kStationClass, 2);
        stOvexServCode code = {};
        facade.GetServiceCodeFromClassOfStation(stationClass, code);
    };
}

std::function<void()> FloorRequest(FloorRequests& floor, const std::string& kind) {
    if (kind == "extract" || kind == "sweep") {
        return [&floor, frequency = Frequencies(kind)] {
            stOvexExams* exams = nullptr;
            int count = 0;
            if (floor.ExtractLimits("down", "FSS", frequency(), ProbeRequest::kBandwidth,
                                    ProbeRequest::kDay, &exams, &count) == OVEX_ERROR) {
                throw std::runtime_error("the extraction failed");
            }
            FloorRequests::Release(exams, count);
        };
    }
    if (kind == "latitude") return [&floor] { floor.LimitByLatitude(ProbeRequest::kLatitude); };
    return [&floor] {
        std::string service;
        floor.ServiceOfClass(ProbeRequest::kStationClass, &service);
    };
}

void Count(const std::function<void()>& request, int times) {
    request();
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < times; ++i) request();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_STOP_INSTRUMENTATION;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DB facade|floor extract|sweep|latitude|service [N]\n",
                     argv[0]);
        return 2;
    }
    const std::string path = argv[1], through = argv[2], kind = argv[3];
    const int times = argc > 4 ? std::atoi(argv[4]) : 300;
    try {
        if (through == "facade") {
            Ovex_LimitsReadOnlyRequests facade;
            if (facade.openConnectionToOvexLimitsDb(path.c_str()) != OVEX_OK) {
                throw std::runtime_error("the facade cannot open " + path);
            }
            Count(FacadeRequest(facade, kind), times);
        } else {
            FloorRequests floor(path);
            Count(FloorRequest(floor, kind), times);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%d requests counted\n", times);
    return 0;
}
