// Allocation and release of the arrays an extraction hands to the host: the
// array of masks and each mask's steps array, both with array new and
// value-initialised, so fields that nothing fills are zero.
#pragma once

#include "ovex_limitstypes.h"

namespace ovex_limits {

// An array of count zeroed records. REQUIRES: count >= 1. Throws std::bad_alloc.
stOvexExams* AllocateExams(int count);
stOvexMaskStep* AllocateSteps(int count);

// Releases the steps array of each of the first count records, then the array.
// A null exams, or a count of 0 or less for the steps, is fine.
void ReleaseExams(stOvexExams* exams, int count);

}  // namespace ovex_limits
