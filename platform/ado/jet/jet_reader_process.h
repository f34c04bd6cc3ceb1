// The host's side of a reader process (the Jet reader in reader/, the data
// file reader in ../sqlserver/reader/; both speak jet_wire.h): starts
// one reader for one file, sends it requests and waits for the answers within
// a time bound. Whatever the reader does (crash, hang, run out of memory, write
// to standard error) stays in the reader and comes back as a ReaderError; the
// host sees no signal and no output.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

namespace ado::jet {

// What made a request fail, as far as the host can tell.
enum class ReaderFailure {
    kRefused,       // the reader could not read the file: its failure answer, a
                    // malformed answer, or a crash (SIGSEGV, SIGBUS, SIGABRT...)
    kNotInstalled,  // the program could not be started
    kResources,     // the system or the reader's limit refused what is needed:
                    // descriptors, memory, processes (systemError() says which)
    kTimedOut,      // no answer within the request's time, or the reader's
                    // processor time used up
    kEnded,         // the reader was killed from outside, left before answering,
                    // or how it ended cannot be learned
};

// A failed request. what() says what went wrong, including what the reader
// wrote on its standard error; failure() why, in the terms above.
class ReaderError : public std::runtime_error {
  public:
    explicit ReaderError(const std::string& detail, ReaderFailure failure = ReaderFailure::kRefused,
                         int systemError = 0)
        : std::runtime_error(detail), failure_(failure), systemError_(systemError) {}
    ReaderFailure failure() const { return failure_; }
    bool notInstalled() const { return failure_ == ReaderFailure::kNotInstalled; }
    // The errno value of a kResources failure (EMFILE, ENOMEM...); 0 otherwise.
    int systemError() const { return systemError_; }

  private:
    ReaderFailure failure_;
    int systemError_;
};

struct ReaderLimits {
    int requestTimeoutMs = 30000;  // wall clock for one request, start included
    long memoryMiB = 1024;         // address space of the reader (more for big files)
    long cpuSeconds = 60;          // processor time of the reader over its life
};

// One reader program: its installed name, the environment variable that
// names another place for it, and where the build tree holds it.
struct ReaderProgram {
    const char* name;              // e.g. "ovex-mdb-reader"
    const char* overrideVariable;  // e.g. "OVEX_MDB_READER"
    const char* buildPath;         // absolute path in the build tree
};

// The Jet reader, ovex-mdb-reader.
ReaderProgram JetReaderProgram();

// Where a reader program is looked for, in this order (for the Jet reader):
//   1. $OVEX_MDB_READER, when set and not empty (tests and packagers);
//   2. <prefix>/<libexecdir>/ovex-mdb-reader, where <prefix>/<libdir> is the
//      folder of the file this code was loaded from (the installed library),
//      or <prefix> is that folder's parent (a program in <prefix>/bin that
//      links this code statically), whichever is executable first;
//   3. the reader of the build tree this code was compiled in, but only when
//      the file this code was loaded from lies inside that build tree: an
//      installed library never starts a program from a build tree.
// Without any of these the result is the installed place of step 2, so that
// starting it fails with ReaderError (notInstalled) naming where it belongs.
std::string LocateReaderProgram(const ReaderProgram& program);
// The Jet reader's place.
std::string LocateReaderProgram();

// The facts LocateReaderProgram works from, for the search above.
struct ReaderSearch {
    std::string override;     // $OVEX_MDB_READER; empty when unset
    std::string ownFile;      // absolute path of the library or program this code is in
    std::string libDir;       // install folders relative to the prefix, e.g. "lib"
    std::string libexecDir;   //   and "libexec"
    std::string buildTree;    // absolute path of the build tree compiled in
    std::string buildReader;  // the reader program in that build tree
    std::string programName = "ovex-mdb-reader";
};

// The reader program the search above picks from these facts. Only looks at
// which files are executable.
std::string FindReaderProgram(const ReaderSearch& search);

class ReaderProcess {
  public:
    // Starts the reader on file. Throws ReaderError (notInstalled) when it
    // cannot be started. The reader opens the file at the first request.
    ReaderProcess(const std::string& program, const std::string& file, const ReaderLimits& limits);
    // Asks the reader to quit, and kills it if it does not go at once. In a
    // process forked from the one that started the reader, only closes this
    // process's copies of the descriptors: the reader is left alone.
    ~ReaderProcess();
    ReaderProcess(const ReaderProcess&) = delete;
    ReaderProcess& operator=(const ReaderProcess&) = delete;

    // Sends one request; returns the payload of a success answer. Throws
    // ReaderError for a failure answer (the reader stays usable) and when the
    // reader dies or exceeds its time (it is then gone and every later request
    // fails the same way).
    std::string Request(char kind, const std::string& payload);
    // The same for an answer the reader may send in parts (jet_wire.h):
    // onPart gets each part as it comes, while the reader goes on with the
    // next, and then the answer's last frame. What onPart throws ends the
    // request once the rest of the answer has been read and dropped (the
    // reader stays usable); a failure answer after some parts throws as
    // above. The host's time in onPart does not count against the request's
    // time bound.
    using PartHandler = std::function<void(const char* data, std::size_t size)>;
    void Request(char kind, const std::string& payload, const PartHandler& onPart);

    // False in a process forked from the one that started the reader: there
    // the reader must not be used (its answers would go to whichever process
    // reads first), and Request fails without a word to it.
    bool BelongsToThisProcess() const;

  private:
    // Ends the reader and throws: why is the cause, or empty when the reader
    // went by itself (then how it ended is the cause).
    // One request and its answer; parts go to onPart when it is given and are
    // malformed otherwise. Returns the payload of the last frame.
    std::string Exchange(char kind, const std::string& payload, const PartHandler* onPart);
    [[noreturn]] void Fail(const std::string& why, ReaderFailure failure = ReaderFailure::kEnded,
                           int systemError = 0);
    ReaderFailure HowItEnded(std::string* text) const;  // of the reaped reader
    bool DrainStderr();                                 // false once the pipe is at its end
    void Reap(bool kill);     // waits for the reader; kill: at once, else after a grace
    bool Collect(bool wait);  // takes the reader's exit status; true once it is gone
    void Kill();

    pid_t owner_ = -1;  // the process that started the reader
    pid_t pid_ = -1;
    int pidfd_ = -1;  // names the reader even after another waiter reaped it
    int channel_ = -1;
    int stderr_ = -1;
    int exitStatus_ = 0;   // as the reader exited, or
    int exitSignal_ = 0;   //   the signal that ended it
    long cpuSeconds_ = 0;  // processor time the reader used
    bool reaped_ = false;
    bool statusKnown_ = false;  // false when another waiter in the process took it
    bool killed_ = false;       // ended by us rather than by itself
    std::string stderrText_;
    std::string brokenText_;  // non-empty once the reader is gone
    ReaderFailure brokenFailure_ = ReaderFailure::kEnded;
    int brokenError_ = 0;
    ReaderLimits limits_;
};

}  // namespace ado::jet
