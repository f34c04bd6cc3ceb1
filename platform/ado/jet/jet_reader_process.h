// The host's side of the Jet reader process (reader/reader_main.cpp): starts
// one reader for one file, sends it requests and waits for the answers within
// a time bound. Whatever the reader does (crash, hang, run out of memory, write
// to standard error) stays in the reader and comes back as a ReaderError; the
// host sees no signal and no output.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>

namespace ado::jet {

// A failed request. detail() says what went wrong, including what the reader
// wrote on its standard error; notInstalled() when the program could not be started.
class ReaderError : public std::runtime_error {
  public:
    ReaderError(const std::string& detail, bool notInstalled = false)
        : std::runtime_error(detail), notInstalled_(notInstalled) {}
    bool notInstalled() const { return notInstalled_; }

  private:
    bool notInstalled_;
};

struct ReaderLimits {
    int requestTimeoutMs = 30000;  // wall clock for one request, start included
    long memoryMiB = 1024;         // address space of the reader (more for big files)
    long cpuSeconds = 60;          // processor time of the reader over its life
};

// The reader program's path: $OVEX_MDB_READER when set, else the libexec
// folder beside the installed library this code is in, else the build tree's.
std::string LocateReaderProgram();

class ReaderProcess {
  public:
    // Starts the reader on file. Throws ReaderError (notInstalled) when it
    // cannot be started. The reader opens the file at the first request.
    ReaderProcess(const std::string& program, const std::string& file, const ReaderLimits& limits);
    // Asks the reader to quit, and kills it if it does not go at once.
    ~ReaderProcess();
    ReaderProcess(const ReaderProcess&) = delete;
    ReaderProcess& operator=(const ReaderProcess&) = delete;

    // Sends one request; returns the payload of a success answer. Throws
    // ReaderError for a failure answer (the reader stays usable) and when the
    // reader dies or exceeds its time (it is then gone and every later request
    // fails the same way).
    std::string Request(char kind, const std::string& payload);

  private:
    // Ends the reader and throws: why is the cause, or empty when the reader
    // went by itself (then how it ended is the cause).
    [[noreturn]] void Fail(const std::string& why);
    std::string ExitText();  // how the reaped reader ended
    bool DrainStderr();      // false once the pipe is at its end
    void Reap(bool kill);    // waits for the reader; kill: at once, else after a grace

    pid_t pid_ = -1;
    int channel_ = -1;
    int stderr_ = -1;
    int status_ = 0;
    bool reaped_ = false;
    bool killed_ = false;  // ended by us rather than by itself
    std::string stderrText_;
    std::string brokenText_;  // non-empty once the reader is gone
    ReaderLimits limits_;
};

}  // namespace ado::jet
