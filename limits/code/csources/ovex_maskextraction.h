// Runs a mask query and builds the array of masks it selects, each with its
// steps: the reading half of both extractions of the limits engine.
#pragma once

#include <string>

#include "ovex_limitsaccess_internal.h"
#include "ovex_limitstypes.h"

class S_DatabaseConnection;

namespace ovex_limits {

// Runs maskQuery on db and fills the outputs:
//   OVEX_WARNING, *count 0 and *exams null when no row matches;
//   OVEX_OK, *count rows and *exams the array when some do;
//   OVEX_ERROR on a com::_com_error of the data-access layer, handed back as
//   the failure with operation as its context.
// Each result is read once, forward, and the arrays made at their exact
// sizes: *count and *exams are written together once the array is complete. Any failure releases
// everything allocated and leaves *count 0 and *exams null, also when the failure leaves as an
// exception (S_SpaceException from a field reader, std::bad_alloc). REQUIRES: exams and count
// non-null.
EngineResult ExtractMasks(const S_DatabaseConnection& db, const std::string& maskQuery,
                          const char* operation, stOvexExams** exams, int* count);

}  // namespace ovex_limits
