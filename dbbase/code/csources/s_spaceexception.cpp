/*
 * Carries the texts, line and warning flag of one failure from the place that raises it to the
 * layer that reports it. The text getters return copies, which stay valid after the exception is
 * gone.
 */
#include "s_spaceexception.h"

S_SpaceException::S_SpaceException() : line(0), isWarning(false) {}

S_SpaceException::S_SpaceException(const std::string& sourceFile, std::int32_t line,
                                   const std::string& message, bool isWarning)
    : sourceFile(sourceFile), message(message), line(line), isWarning(isWarning) {}

S_SpaceException::S_SpaceException(const S_SpaceException& other) = default;
S_SpaceException& S_SpaceException::operator=(const S_SpaceException& other) = default;
S_SpaceException::~S_SpaceException() = default;

std::string S_SpaceException::GetMessageText() const { return message; }
std::string S_SpaceException::GetSourceFile() const { return sourceFile; }
std::int32_t S_SpaceException::GetLine() const { return line; }
bool S_SpaceException::IsWarning() const { return isWarning; }

// Worked out on each call instead of stored, so the status cannot disagree with the flag.
stNib4Status S_SpaceException::GetStatus() const { return isWarning ? NIB4_WARNING : NIB4_ERROR; }
