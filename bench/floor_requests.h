// The floor the library's requests are measured against: the same requests
// written directly on SQLite's C API, with every statement prepared once and
// reused, each request in one read transaction, filling the same records the
// library returns.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ovex_limitstypes.h"

namespace ovex_bench {

class FloorRequests {
  public:
    // Opens path read-only and prepares every statement. Throws std::runtime_error.
    explicit FloorRequests(const std::string& path);
    ~FloorRequests();
    FloorRequests(const FloorRequests&) = delete;
    FloorRequests& operator=(const FloorRequests&) = delete;

    // The extraction: the masks and their steps in the library's order, in
    // arrays allocated with array new (released by Release). Returns the
    // library's status: OVEX_OK, OVEX_WARNING (none found) or OVEX_ERROR.
    stOvexStatus ExtractLimits(const char* direction, const char* service, double frequency,
                               double bandwidth, std::uint32_t day, stOvexExams** exams,
                               int* count);
    static void Release(stOvexExams* exams, int count);

    // The latitude-dependent limit of mask 75; -99999.0 when no band covers it.
    double LimitByLatitude(double latitude);
    // The generic service of a class of station; false when none matches.
    bool ServiceOfClass(const char* stationClass, std::string* service);

  private:
    sqlite3_stmt* Prepare(const char* sql);
    void FillSteps(stOvexExams& mask);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* masks_ = nullptr;
    sqlite3_stmt* timeSteps_ = nullptr;
    sqlite3_stmt* specialSteps_ = nullptr;
    sqlite3_stmt* latitudeNorth_ = nullptr;
    sqlite3_stmt* latitudeSouth_ = nullptr;
    sqlite3_stmt* serviceClass_ = nullptr;
    std::vector<stOvexExams> maskRows_;  // reused between requests
    std::vector<stOvexMaskStep> stepRows_;
};

// Field-by-field comparison of two extraction results; empty when equal, else
// the first difference.
std::string CompareExtractions(const stOvexExams* a, int countA, const stOvexExams* b, int countB);

}  // namespace ovex_bench
