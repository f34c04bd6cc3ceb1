// The exception every call into the data-access layer throws on failure:
// a 32-bit result code plus, where the failing component gave them,
// a source text (which component failed) and a description text.
#pragma once

#include <memory>
#include <string>

#include "com/hresult.h"

namespace com {

struct ErrorInfo {
    std::string source;       // e.g. the provider's name
    std::string description;  // human-readable failure text
};

class _com_error {
  public:
    explicit _com_error(HRESULT hr);
    _com_error(HRESULT hr, std::string source, std::string description);

    HRESULT Error() const { return hr_; }
    // True when the failing component supplied error information.
    bool HasErrorInfo() const { return info_ != nullptr; }
    // Empty texts when there is no error information.
    std::string Source() const;
    std::string Description() const;
    // A short text for the code alone, e.g. "Unspecified error".
    std::string ErrorMessage() const;

  private:
    HRESULT hr_;
    std::shared_ptr<const ErrorInfo> info_;
};

// Throws _com_error(hr) when hr is a failure code.
void ThrowIfFailed(HRESULT hr);

}  // namespace com
