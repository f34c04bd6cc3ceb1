#include "ovex_examsarray.h"

#include <cstring>

namespace ovex_limits {

// Made with array new and not value-initialised: every byte is then copied
// from the records read, which the engine made zeroed before filling them.

stOvexExams* CopyExams(const stOvexExams* records, int count) {
    stOvexExams* const copy = new stOvexExams[count];
    std::memcpy(copy, records, static_cast<std::size_t>(count) * sizeof(stOvexExams));
    return copy;
}

stOvexMaskStep* CopySteps(const stOvexMaskStep* steps, int count) {
    stOvexMaskStep* const copy = new stOvexMaskStep[count];
    std::memcpy(copy, steps, static_cast<std::size_t>(count) * sizeof(stOvexMaskStep));
    return copy;
}

void ReleaseExams(stOvexExams* exams, int count) {
    if (exams == nullptr) return;
    for (int i = 0; i < count; ++i) {
        delete[] exams[i].steps;
        exams[i].steps = nullptr;
    }
    delete[] exams;
}

}  // namespace ovex_limits
