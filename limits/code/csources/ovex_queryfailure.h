// The data-access failure of a query that an engine operation handled itself
// (the operation then returns OVEX_ERROR). The engine remembers it here, per
// thread, so that the request facade can report its text: a host then learns
// why a request failed, not only that it did. Not installed.
#pragma once

#include <cstdint>

#include "com/com_error.h"
#include "s_spaceexception.h"

namespace ovex_limits {

// Keeps the failure in the standard COM error text, with operation as context.
void RememberQueryFailure(const char* sourceFile, std::int32_t line, const char* operation,
                          const com::_com_error& error);
// Drops a remembered failure; the facade calls it before each engine operation.
void ForgetQueryFailure();
// Moves the remembered failure into *failure; false when there is none.
bool TakeQueryFailure(S_SpaceException* failure);

}  // namespace ovex_limits
