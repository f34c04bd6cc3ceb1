#include "ovex_examsarray.h"

namespace ovex_limits {

stOvexExams* AllocateExams(int count) { return new stOvexExams[count](); }

stOvexMaskStep* AllocateSteps(int count) { return new stOvexMaskStep[count](); }

void ReleaseExams(stOvexExams* exams, int count) {
    if (exams == nullptr) return;
    for (int i = 0; i < count; ++i) {
        delete[] exams[i].steps;
        exams[i].steps = nullptr;
    }
    delete[] exams;
}

}  // namespace ovex_limits
