// The one failure record of the base layer and of everything built on it, and
// the base layer's status code derived from it.
//
// A failure is thrown as S_SpaceException by value. A layer that passes it on
// throws a copy, so the file, line, message and flag of the first raising point
// reach the layer that reports it. Only the reporting layers (the request
// facade and the connection manager) catch it, report it once and turn it into
// a status with GetStatus.
#pragma once

#include <cstdint>
#include <string>

enum stNib4Status : std::int32_t {
    NIB4_OK = 0,
    NIB4_WARNING = 1,  // ended by a failure record whose warning flag is set
    NIB4_ERROR = -1,   // ended by a failure record without the warning flag
};

class S_SpaceException {
  public:
    S_SpaceException();  // empty texts, line 0, not a warning
    S_SpaceException(const std::string& sourceFile, std::int32_t line, const std::string& message,
                     bool isWarning);
    S_SpaceException(const S_SpaceException& other);
    S_SpaceException& operator=(const S_SpaceException& other);
    virtual ~S_SpaceException();

    std::string GetMessageText() const;
    std::string GetSourceFile() const;
    std::int32_t GetLine() const;
    bool IsWarning() const;
    // NIB4_WARNING when the warning flag is set, NIB4_ERROR otherwise; never NIB4_OK.
    stNib4Status GetStatus() const;

  private:
    std::string sourceFile;
    std::string message;
    std::int32_t line;
    bool isWarning;
};
