// A host application built against the installed library: it opens the
// database named on the command line, extracts the FSS downlink masks at
// 10950 MHz (36 MHz wide) on 2024-01-15 and prints their identifiers.
// Exit code 0 with masks, 1 without, 3 when the database could not be opened.
#include <cstdio>

#include "ovex_limitsreadonlyrequests.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: host DATABASE\n");
        return 2;
    }
    Ovex_LimitsReadOnlyRequests limits;
    if (limits.openConnectionToOvexLimitsDb(argv[1]) != OVEX_OK) return 3;

    stOvexServCode service = {{'F', 'S', 'S', '\0'}};
    const double frequency = 10950;
    const double bandwidth = 36000000;
    const std::uint32_t date = 20240115;
    stOvexExams* exams = NULL;
    int count = 0;
    stOvexStatus status =
        limits.Extract_Limits(OVEX_LINK_DOWN, service, frequency, bandwidth, date, &exams, &count);
    std::printf("masks:");
    for (int i = 0; i < count; ++i) std::printf(" %d", static_cast<int>(exams[i].maskId));
    std::printf("\n");
    limits.EmptyStOvexExams(exams, count);
    limits.closeConnectionToOvexLimitsDb();
    return status == OVEX_OK ? 0 : 1;
}
