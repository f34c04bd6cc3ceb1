// The C++ side of the Python benchmark: the sample database's extraction
// (FSS, down, 10950 MHz, 36 MHz, 2024-01-15) through the facade, with the
// arrays handed back, timed as python_extract.py times the same request.
//
//   bench_sample_extract DATABASE ROUNDS CALLS
//
// Prints the median over ROUNDS of the mean time of one call, in
// nanoseconds, after a warm-up round.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ovex_limitsreadonlyrequests.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_sample_extract DATABASE ROUNDS CALLS\n");
        return 2;
    }
    const int rounds = std::atoi(argv[2]);
    const int calls = std::atoi(argv[3]);
    Ovex_LimitsReadOnlyRequests limits;
    if (limits.openConnectionToOvexLimitsDb(argv[1]) != OVEX_OK) return 1;
    const stOvexServCode service = {{'F', 'S', 'S', '\0'}};
    const double frequency = 10950;
    const double bandwidth = 36000000;
    const std::uint32_t date = 20240115;
    auto extract = [&] {
        stOvexExams* exams = nullptr;
        int count = 0;
        if (limits.Extract_Limits(OVEX_LINK_DOWN, service, frequency, bandwidth, date, &exams,
                                  &count) != OVEX_OK) {
            std::exit(1);
        }
        limits.EmptyStOvexExams(exams, count);
    };
    for (int i = 0; i < calls; ++i) extract();
    std::vector<double> perCall;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) extract();
        const std::chrono::duration<double, std::nano> elapsed =
            std::chrono::steady_clock::now() - start;
        perCall.push_back(elapsed.count() / calls);
    }
    std::sort(perCall.begin(), perCall.end());
    std::printf("%.0f\n", perCall[perCall.size() / 2]);
    return 0;
}
