// Allocation and release of the arrays an extraction hands to the host: the
// array of masks and each mask's steps array, both with array new, so that
// the host's release (delete[]) matches.
#pragma once

#include "ovex_limitstypes.h"

namespace ovex_limits {

// A new array of the count records (or steps) at records, byte for byte,
// padding included. REQUIRES: count >= 1. Throws std::bad_alloc.
stOvexExams* CopyExams(const stOvexExams* records, int count);
stOvexMaskStep* CopySteps(const stOvexMaskStep* steps, int count);

// Releases the steps array of each of the first count records, then the array.
// A null exams, or a count of 0 or less for the steps, is fine.
void ReleaseExams(stOvexExams* exams, int count);

}  // namespace ovex_limits
