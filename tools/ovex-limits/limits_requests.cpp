/*
 * Turns the tool's requests into calls on the request facade and copies its fixed-size texts and
 * arrays into values the caller owns. Every call goes through the one facade_, so Open comes
 * before the queries. The facade's status is passed on unchanged beside the value.
 */
#include "limits_requests.h"

#include <cstring>

namespace ovextool {

bool LimitsDatabase::Open(const std::string& path) {
    return facade_.openConnectionToOvexLimitsDb(path.c_str()) == OVEX_OK;
}

Answer<std::vector<Mask>> LimitsDatabase::Extract(const ExtractRequest& request) {
    stOvexServCode service{};
    // Copying one byte less than the field leaves the zeroed last byte as terminator; a longer
    // text is cut.
    std::strncpy(service.servCode, request.service.c_str(), sizeof service.servCode - 1);
    stOvexExams* exams = nullptr;
    int count = 0;

    Answer<std::vector<Mask>> answer;
    if (request.exam) {
        answer.status = facade_.Extract_Limits_By_Examination(
            *request.exam, request.direction, service, request.frequency, request.bandwidth,
            request.selection, request.date, &exams, &count);
    } else {
        answer.status = facade_.Extract_Limits(request.direction, service, request.frequency,
                                               request.bandwidth, request.date, &exams, &count);
    }
    // Tested by pointer, not by status, so an array that came with a warning or error is handed
    // back too.
    if (exams != nullptr) {
        for (int i = 0; i < count; ++i) {
            Mask mask;
            mask.record = exams[i];
            // The array is handed back below, so a kept pointer would dangle.
            mask.record.steps = nullptr;
            if (exams[i].steps != nullptr && exams[i].nbSteps > 0) {
                mask.steps.assign(exams[i].steps, exams[i].steps + exams[i].nbSteps);
            }
            answer.value.push_back(mask);
        }
        facade_.EmptyStOvexExams(exams, count);
    }
    return answer;
}

Answer<double> LimitsDatabase::LimitAtLatitude(double latitude) {
    Answer<double> answer;
    // Preset because the default 0 would read as a real limit.
    answer.value = OVEX_MISSING_NUMBER;
    answer.status = facade_.CalulationOvexLimitByLatitude(latitude, answer.value);
    return answer;
}

Answer<std::string> LimitsDatabase::ServiceOfStationClass(const std::string& stationClass) {
    stOvexStnCls cls{};
    std::strncpy(cls.stnCls, stationClass.c_str(), sizeof cls.stnCls - 1);
    stOvexServCode service{};  // stays empty when no row matches
    Answer<std::string> answer;
    answer.status = facade_.GetServiceCodeFromClassOfStation(cls, service);
    service.servCode[sizeof service.servCode - 1] = '\0';
    answer.value = service.servCode;
    return answer;
}

}  // namespace ovextool
