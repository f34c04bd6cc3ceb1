#include "ovex_queryfailure.h"

#include <optional>

#include "s_databaseconnection.h"

namespace ovex_limits {
namespace {

// One slot per thread: a facade and its engine run on the caller's thread,
// and several facades may run on several threads at once.
thread_local std::optional<S_SpaceException> rememberedFailure;

}  // namespace

void RememberQueryFailure(const char* sourceFile, std::int32_t line, const char* operation,
                          const com::_com_error& error) {
    try {
        rememberedFailure =
            S_DatabaseConnection::MakeComErrorException(sourceFile, line, operation, error);
    } catch (...) {
        // Without memory for the text the request still fails, just unexplained.
        rememberedFailure.reset();
    }
}

void ForgetQueryFailure() { rememberedFailure.reset(); }

bool TakeQueryFailure(S_SpaceException* failure) {
    if (!rememberedFailure) return false;
    *failure = *rememberedFailure;
    rememberedFailure.reset();
    return true;
}

}  // namespace ovex_limits
