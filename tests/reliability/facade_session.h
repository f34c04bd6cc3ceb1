// One host session through the request facade: open a database file, run each
// of the four requests once, hand back what the extractions returned, close.
// Used by the damaged-file, leak and concurrency tests and by the file fuzz
// targets, so that all of them drive the library the way a host does.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "ovex_limitsreadonlyrequests.h"
#include "ovex_limitstypes.h"

namespace reliability {

// What one session saw. A result that breaks the facade's promises (a status
// outside -1, 0, 1; outputs that disagree with the status) is named in fault.
struct SessionResult {
    int open = 99;
    int extract = 99;
    int extractByExam = 99;
    int latitude = 99;
    int serviceCode = 99;
    int close = 99;
    int masks = 0;          // masks returned by both extractions
    int steps = 0;          // their steps
    double firstLimit = 0;  // first step's value of the first mask, for comparisons
    double latitudeLimit = 0;
    std::string service;  // what the class of station gave
    std::string fault;    // empty when every call kept its promises

    // Calls that failed (status -1), the open included.
    int Failures() const {
        int failures = 0;
        for (int status : {open, extract, extractByExam, latitude, serviceCode, close}) {
            failures += status == OVEX_ERROR ? 1 : 0;
        }
        return failures;
    }
    bool operator==(const SessionResult& other) const {
        return open == other.open && extract == other.extract &&
               extractByExam == other.extractByExam && latitude == other.latitude &&
               serviceCode == other.serviceCode && close == other.close && masks == other.masks &&
               steps == other.steps && firstLimit == other.firstLimit &&
               latitudeLimit == other.latitudeLimit && service == other.service &&
               fault == other.fault;
    }
};

inline bool IsStatus(int status) {
    return status == OVEX_OK || status == OVEX_WARNING || status == OVEX_ERROR;
}

// Checks an extraction's outputs against its status and releases them.
inline void TakeExtraction(Ovex_LimitsReadOnlyRequests& facade, int status, stOvexExams* exams,
                           int count, const char* name, SessionResult& result) {
    if (!IsStatus(status)) {
        result.fault += std::string(name) + ": status " + std::to_string(status) + "; ";
    } else if (status == OVEX_OK && (exams == nullptr || count < 1)) {
        result.fault += std::string(name) + ": success without masks; ";
    } else if (status == OVEX_WARNING && (exams != nullptr || count != 0)) {
        result.fault += std::string(name) + ": nothing found, yet outputs written; ";
    }
    if (status == OVEX_OK && exams != nullptr) {
        result.masks += count;
        for (int i = 0; i < count; ++i) {
            if (exams[i].nbSteps < 0 || (exams[i].nbSteps > 0 && exams[i].steps == nullptr)) {
                result.fault += std::string(name) + ": steps missing; ";
                break;
            }
            result.steps += exams[i].nbSteps;
        }
        if (result.firstLimit == 0 && count > 0 && exams[0].nbSteps > 0) {
            result.firstLimit = exams[0].steps[0].ovexValue;
        }
        facade.EmptyStOvexExams(exams, count);
    }
}

// Runs the session's requests on a facade that has already tried to open.
inline void RunRequests(Ovex_LimitsReadOnlyRequests& facade, SessionResult& result) {
    stOvexServCode fss{};
    std::strcpy(fss.servCode, "FSS");
    const double frequency = 10950, bandwidth = 36000000, selection = 0;
    const std::uint32_t day = 20240115;

    stOvexExams* exams = nullptr;
    int count = 0;
    result.extract =
        facade.Extract_Limits(OVEX_LINK_DOWN, fss, frequency, bandwidth, day, &exams, &count);
    TakeExtraction(facade, result.extract, exams, count, "Extract_Limits", result);

    exams = nullptr;
    count = 0;
    result.extractByExam = facade.Extract_Limits_By_Examination(
        OVEX_EXAM_1, OVEX_LINK_DOWN, fss, frequency, bandwidth, selection, day, &exams, &count);
    TakeExtraction(facade, result.extractByExam, exams, count, "Extract_Limits_By_Examination",
                   result);

    const double latitude = 60;
    double limit = 0;
    result.latitude = facade.CalulationOvexLimitByLatitude(latitude, limit);
    result.latitudeLimit = result.latitude == OVEX_OK ? limit : 0;

    stOvexStnCls stationClass{};
    std::strcpy(stationClass.stnCls, "EC");
    stOvexServCode service{};
    result.serviceCode = facade.GetServiceCodeFromClassOfStation(stationClass, service);
    if (result.serviceCode == OVEX_OK) {
        if (std::memchr(service.servCode, '\0', sizeof service.servCode) == nullptr) {
            result.fault += "service code not terminated; ";
        } else {
            result.service = service.servCode;
        }
    }

    for (int status : {result.latitude, result.serviceCode}) {
        if (!IsStatus(status)) result.fault += "status " + std::to_string(status) + "; ";
    }
}

// Opens path, runs the requests and closes, on a facade of its own.
inline SessionResult RunSession(const std::string& path) {
    SessionResult result;
    Ovex_LimitsReadOnlyRequests facade;
    result.open = facade.openConnectionToOvexLimitsDb(path.c_str());
    if (!IsStatus(result.open))
        result.fault += "open: status " + std::to_string(result.open) + "; ";
    RunRequests(facade, result);
    if (result.open != OVEX_OK &&
        (result.extract != OVEX_ERROR || result.extractByExam != OVEX_ERROR ||
         result.latitude != OVEX_ERROR || result.serviceCode != OVEX_ERROR)) {
        result.fault += "a request answered without an open database; ";
    }
    result.close = facade.closeConnectionToOvexLimitsDb();
    if (result.close != OVEX_OK)
        result.fault += "close: status " + std::to_string(result.close) + "; ";
    return result;
}

}  // namespace reliability
