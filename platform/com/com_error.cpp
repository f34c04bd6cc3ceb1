// The data-access layer's exception: a result code with optional source and
// description texts, and a short fixed text for the code alone.
#include "com/com_error.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace com {

namespace {

struct CodeText {
    HRESULT hr;
    const char* text;
};

// The codes this layer raises itself, with their usual short texts.
constexpr CodeText kCodeTexts[] = {
    {S_OK, "No error"},
    {S_FALSE, "Success"},
    {E_FAIL, "Unspecified error"},
    {E_INVALIDARG, "The parameter is incorrect."},
    {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {E_POINTER, "Invalid pointer"},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {DISP_E_OVERFLOW, "Out of present range."},
    {DISP_E_BADINDEX, "Invalid index."},
    {DISP_E_ARRAYISLOCKED, "Memory is locked."},
};

// Interface-defined codes (facility ITF, 0x8004xxxx from 0x0200 on) carry no
// text of their own; they are named by their number within the interface.
constexpr std::uint32_t kItfFirst = 0x80040200u;
constexpr std::uint32_t kItfLast = 0x8004FFFFu;

}  // namespace

_com_error::_com_error(HRESULT hr) : hr_(hr) {}

_com_error::_com_error(HRESULT hr, std::string source, std::string description)
    : hr_(hr),
      info_(
          std::make_shared<const ErrorInfo>(ErrorInfo{std::move(source), std::move(description)})) {
}

std::string _com_error::Source() const { return info_ ? info_->source : std::string(); }

std::string _com_error::Description() const { return info_ ? info_->description : std::string(); }

std::string _com_error::ErrorMessage() const {
    for (const CodeText& entry : kCodeTexts) {
        if (entry.hr == hr_) return entry.text;
    }
    const auto code = static_cast<std::uint32_t>(hr_);
    char buffer[48];
    if (code >= kItfFirst && code <= kItfLast) {
        std::snprintf(buffer, sizeof buffer, "IDispatch error #%u",
                      static_cast<unsigned>(code - kItfFirst));
    } else {
        std::snprintf(buffer, sizeof buffer, "Unknown error 0x%08X", static_cast<unsigned>(code));
    }
    return buffer;
}

void ThrowIfFailed(HRESULT hr) {
    if (FAILED(hr)) throw _com_error(hr);
}

}  // namespace com
