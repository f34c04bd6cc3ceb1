// Test helper: runs an action and keeps what its com::_com_error carried, so
// that a table of cases can compare codes and texts without a try per case.
#pragma once

#include <functional>
#include <string>

#include "com/com_error.h"

namespace ovextest {

struct ComFailure {
    com::HRESULT hr = com::S_OK;  // S_OK when the action did not throw
    std::string source, description;
};

inline ComFailure CatchComError(const std::function<void()>& action) {
    ComFailure f;
    try {
        action();
    } catch (const com::_com_error& e) {
        f.hr = e.Error();
        f.source = e.Source();
        f.description = e.Description();
    }
    return f;
}

}  // namespace ovextest
