#include "ado/jet/jet_reader_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "ado/jet/jet_wire.h"

namespace ado::jet {
namespace {

constexpr std::size_t kStderrKept = 8192;  // enough for libmdb's complaints
constexpr int kQuitGraceMs = 500;

long long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool IsExecutable(const std::string& path) {
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

std::string Dirname(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// path with symbolic links and dots resolved as far as it exists, so that
// comparing folders is not fooled by a link into the build tree.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

// True when path lies inside the folder tree (never for an empty tree).
bool IsInside(const std::string& path, const std::string& tree) {
    if (tree.empty() || tree == "/") return false;
    std::string prefix = tree.back() == '/' ? tree : tree + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

// The build tree compiled in. Builds that name only the reader's build path
// take the tree that holds <tree>/platform/ado/jet/reader/ovex-mdb-reader.
std::string BuildTree() {
#ifdef OVEX_BUILD_TREE
    return OVEX_BUILD_TREE;
#else
    std::string dir = OVEX_MDB_READER_BUILD_PATH;
    for (int up = 0; up < 5; ++up) dir = Dirname(dir);
    return dir;
#endif
}

// The absolute path of the shared library or program this code is in. The
// loader names the main program only as it was started (often a bare name
// found on PATH), so for it the kernel's link to the executable is used.
std::string OwnFile() {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&OwnFile), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0)
        return {};
    if (map && map->l_name && map->l_name[0] != '\0') return Canonical(map->l_name);
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : Canonical(exe.string());
}

// A descriptor moved to 10 or above, so that placing it on 2 or 3 in the
// reader never meets itself (which would leave it close-on-exec). -1 with
// errno set when there is no descriptor to move it to; fd is closed either way.
int MoveHigh(int fd) {
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    const int error = errno;
    close(fd);
    errno = error;
    return high;
}

// Errors of the system running short rather than of the program or the file.
bool IsShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS ||
           error == EAGAIN;
}

[[noreturn]] void ThrowShortage(const std::string& what, int error) {
    throw ReaderError(what + ": " + std::strerror(error), ReaderFailure::kResources, error);
}

// Signals with which a reader dies of what it read: libmdb's faults on a
// damaged file.
bool IsCrash(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGABRT || signal == SIGFPE ||
           signal == SIGILL || signal == SIGTRAP || signal == SIGSYS;
}

std::string SignalText(int signal) {
    // sigabbrev_np reads a constant table; strsignal may not be called from
    // several threads at once.
    const char* name = sigabbrev_np(signal);
    return "signal " + std::to_string(signal) +
           (name ? std::string(" (SIG") + name + ")" : std::string());
}

// The text of a failure answer when the reader ran out of memory: the C++
// runtime's words for std::bad_alloc, which the reader's request loop sends as
// any other failure.
constexpr const char* kOutOfMemoryAnswer = "std::bad_alloc";

}  // namespace

std::string FindReaderProgram(const ReaderSearch& search) {
    if (!search.override.empty()) return search.override;
    const std::string dir = Dirname(search.ownFile);
    std::vector<std::string> installed;
    // <prefix>/<libdir>/libOvex...so -> <prefix>/<libexecdir>/ovex-mdb-reader
    const std::string libSuffix = "/" + search.libDir;
    if (!search.libDir.empty() && dir.size() > libSuffix.size() &&
        dir.compare(dir.size() - libSuffix.size(), libSuffix.size(), libSuffix) == 0)
        installed.push_back(dir.substr(0, dir.size() - libSuffix.size()) + "/" + search.libexecDir +
                            "/" + search.programName);
    // <prefix>/bin/program -> <prefix>/<libexecdir>/ovex-mdb-reader
    installed.push_back(Dirname(dir) + "/" + search.libexecDir + "/" + search.programName);
    for (const auto& candidate : installed)
        if (IsExecutable(candidate)) return candidate;
    if (IsInside(search.ownFile, search.buildTree)) return search.buildReader;
    return installed.front();
}

ReaderProgram JetReaderProgram() {
    return {"ovex-mdb-reader", "OVEX_MDB_READER", OVEX_MDB_READER_BUILD_PATH};
}

std::string LocateReaderProgram(const ReaderProgram& program) {
    ReaderSearch search;
    if (const char* env = std::getenv(program.overrideVariable)) search.override = env;
    search.ownFile = OwnFile();
    search.libDir = OVEX_INSTALL_LIBDIR;
    search.libexecDir = OVEX_INSTALL_LIBEXECDIR;
    search.buildTree = Canonical(BuildTree());
    search.buildReader = program.buildPath;
    search.programName = program.name;
    return FindReaderProgram(search);
}

std::string LocateReaderProgram() { return LocateReaderProgram(JetReaderProgram()); }

ReaderProcess::ReaderProcess(const std::string& program, const std::string& file,
                             const ReaderLimits& limits)
    : owner_(getpid()), limits_(limits) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        ThrowShortage("cannot create the reader's channel", errno);
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        close(sv[0]);
        close(sv[1]);
        ThrowShortage("cannot create the reader's error pipe", error);
    }
    channel_ = sv[0];
    stderr_ = errPipe[0];
    int childChannel = MoveHigh(sv[1]);
    int error = errno;
    int childErr = MoveHigh(errPipe[1]);
    if (childErr < 0) error = errno;
    if (childChannel < 0 || childErr < 0) {
        // A reader started without its channel would leave at once and look
        // like one that had nothing to say.
        if (childChannel >= 0) close(childChannel);
        if (childErr >= 0) close(childErr);
        close(channel_);
        close(stderr_);
        channel_ = stderr_ = -1;
        ThrowShortage("cannot pass the reader its channel", error);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childErr, 1);  // nothing reaches the host's terminal
    posix_spawn_file_actions_adddup2(&actions, childErr, 2);
    posix_spawn_file_actions_adddup2(&actions, childChannel, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string memory = std::to_string(limits.memoryMiB);
    std::string cpu = std::to_string(limits.cpuSeconds);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str()),
                    memory.data(), cpu.data(), nullptr};
    // An empty environment: libmdb reads search paths, character sets and
    // debug switches from it, none of which the host should pass on.
    char* envp[] = {nullptr};
    int rc = posix_spawn(&pid_, program.c_str(), &actions, &attr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(childChannel);
    close(childErr);
    if (rc != 0) {
        pid_ = -1;
        close(channel_);
        close(stderr_);
        channel_ = stderr_ = -1;
        if (IsShortage(rc)) ThrowShortage("cannot start " + program, rc);
        throw ReaderError("cannot start " + program + ": " + std::strerror(rc),
                          ReaderFailure::kNotInstalled);
    }
    // Signals and waits go through a descriptor of the process where the
    // kernel has them: a host that reaps children itself may have collected
    // the reader, and its number may then name another process. Without one
    // (an old kernel, no descriptor left) the number is used.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    fcntl(stderr_, F_SETFL, fcntl(stderr_, F_GETFL) | O_NONBLOCK);
}

bool ReaderProcess::BelongsToThisProcess() const { return getpid() == owner_; }

ReaderProcess::~ReaderProcess() {
    if (!BelongsToThisProcess()) {
        // A copy made by fork: the reader is the parent's, and a quit, a kill
        // or a wait from here would end it or steal its status.
        for (int fd : {channel_, stderr_, pidfd_})
            if (fd >= 0) close(fd);
        return;
    }
    if (pid_ > 0 && !reaped_ && brokenText_.empty()) {
        std::string quit = wire::Frame(wire::kQuit, {});
        (void)!send(channel_, quit.data(), quit.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    if (channel_ >= 0) close(channel_);
    channel_ = -1;
    // The reader leaves on the quit request or on the closed channel; wait a
    // moment for it, then make sure.
    Reap(false);
    if (stderr_ >= 0) close(stderr_);
    if (pidfd_ >= 0) close(pidfd_);
}

bool ReaderProcess::DrainStderr() {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(stderr_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return false;
        if (n < 0) return true;
        std::size_t room = kStderrKept > stderrText_.size() ? kStderrKept - stderrText_.size() : 0;
        stderrText_.append(buffer, static_cast<std::size_t>(n) < room ? n : room);
    }
}

bool ReaderProcess::Collect(bool wait) {
    const int options = WEXITED | (wait ? 0 : WNOHANG);
    for (;;) {
        siginfo_t info{};
        rusage usage{};
        // The system call itself, for the processor time the reader used.
        const long r = pidfd_ >= 0 ? syscall(SYS_waitid, P_PIDFD, pidfd_, &info, options, &usage)
                                   : syscall(SYS_waitid, P_PID, pid_, &info, options, &usage);
        if (r == 0) {
            if (info.si_pid == 0) return false;  // still running
            if (info.si_code == CLD_EXITED)
                exitStatus_ = info.si_status;
            else
                exitSignal_ = info.si_status;
            cpuSeconds_ = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
            reaped_ = statusKnown_ = true;
            return true;
        }
        if (errno == EINTR) continue;
        // ECHILD: another waiter of this process took the status first, or
        // SIGCHLD is ignored and the kernel dropped it.
        reaped_ = true;
        return true;
    }
}

void ReaderProcess::Kill() {
    if (pidfd_ >= 0) {
        syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    } else if (!reaped_) {
        ::kill(pid_, SIGKILL);
    }
}

void ReaderProcess::Reap(bool kill) {
    if (pid_ <= 0 || reaped_) return;
    // A reader that closed its channel is on its way out; give it a moment
    // before making sure. Its process descriptor turns readable the moment it
    // exits, so the wait ends then rather than at the next tick of a poll.
    for (long long end = NowMs() + (kill ? 0 : kQuitGraceMs); !kill;) {
        if (Collect(false)) return;
        const long long left = end - NowMs();
        if (left <= 0) break;
        if (pidfd_ >= 0) {
            pollfd exited{pidfd_, POLLIN, 0};
            poll(&exited, 1, static_cast<int>(left));
        } else {
            poll(nullptr, 0, 2);
        }
    }
    Kill();
    killed_ = true;
    Collect(true);
}

ReaderFailure ReaderProcess::HowItEnded(std::string* text) const {
    if (killed_) {
        *text = "the reader stopped answering and was ended";
        return ReaderFailure::kEnded;
    }
    if (!statusKnown_) {
        *text =
            "the reader ended, and how cannot be told: another part of this process collected "
            "its exit status (a SIGCHLD handler that waits for any child, or SIGCHLD ignored)";
        return ReaderFailure::kEnded;
    }
    if (exitSignal_ != 0) {
        const bool outOfTime =
            exitSignal_ == SIGXCPU ||
            (exitSignal_ == SIGKILL && limits_.cpuSeconds > 0 && cpuSeconds_ >= limits_.cpuSeconds);
        if (outOfTime) {
            *text = "the reader used up its " + std::to_string(limits_.cpuSeconds) +
                    " s of processor time (" + SignalText(exitSignal_) + ")";
            return ReaderFailure::kTimedOut;
        }
        if (exitSignal_ == SIGKILL) {
            *text = "the reader was killed (" + SignalText(exitSignal_) + ")";
            return ReaderFailure::kEnded;
        }
        *text = "the reader ended on " + SignalText(exitSignal_);
        return IsCrash(exitSignal_) ? ReaderFailure::kRefused : ReaderFailure::kEnded;
    }
    *text = "the reader exited with status " + std::to_string(exitStatus_);
    return ReaderFailure::kEnded;
}

void ReaderProcess::Fail(const std::string& why, ReaderFailure failure, int systemError) {
    if (channel_ >= 0) close(channel_);
    channel_ = -1;
    Reap(!why.empty());
    // What the reader wrote before it went is still in the pipe.
    DrainStderr();
    std::string text = why;
    if (why.empty()) failure = HowItEnded(&text);
    std::string err = stderrText_;
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    for (char& c : err)
        if (c == '\n' || c == '\r') c = ' ';
    if (!err.empty()) text += ": " + err;
    brokenText_ = text;
    brokenFailure_ = failure;
    brokenError_ = systemError;
    throw ReaderError(text, failure, systemError);
}

std::string ReaderProcess::Request(char kind, const std::string& payload) {
    return Exchange(kind, payload, nullptr);
}

void ReaderProcess::Request(char kind, const std::string& payload, const PartHandler& onPart) {
    const std::string last = Exchange(kind, payload, &onPart);
    onPart(last.data(), last.size());
}

std::string ReaderProcess::Exchange(char kind, const std::string& payload,
                                    const PartHandler* onPart) {
    if (!BelongsToThisProcess())
        throw ReaderError(
            "the reader belongs to the process that started it (this one was forked "
            "from it)",
            ReaderFailure::kEnded);
    if (!brokenText_.empty()) throw ReaderError(brokenText_, brokenFailure_, brokenError_);
    long long deadline = NowMs() + limits_.requestTimeoutMs;
    stderrText_.clear();

    std::string out = wire::Frame(kind, payload);
    std::size_t sent = 0;
    std::string in;  // received, not yet taken: the frame being read and what follows
    std::size_t need = wire::kFrameHeaderSize;
    bool haveHeader = false;
    // What the handler of a part threw: the parts after it are read and
    // dropped, so that the channel is left at the end of the answer.
    std::exception_ptr handlerFailure;
    char buffer[65536];
    bool stderrOpen = true;
    for (;;) {
        long long left = deadline - NowMs();
        if (left <= 0) {
            Fail("the reader did not answer within " + std::to_string(limits_.requestTimeoutMs) +
                     " ms",
                 ReaderFailure::kTimedOut);
        }
        pollfd fds[2] = {
            {channel_, static_cast<short>(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0},
            {stderrOpen ? stderr_ : -1, POLLIN, 0}};
        int n = poll(fds, 2, static_cast<int>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            Fail(std::string("waiting for the reader failed: ") + std::strerror(error),
                 ReaderFailure::kResources, error);
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) stderrOpen = DrainStderr();
        if ((fds[0].revents & POLLOUT) && sent < out.size()) {
            ssize_t w =
                send(channel_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w > 0)
                sent += static_cast<std::size_t>(w);
            else if (w < 0 && errno != EAGAIN && errno != EINTR)
                Fail({});
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t r = recv(channel_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) Fail({});
        if (r <= 0) continue;
        in.append(buffer, static_cast<std::size_t>(r));
        bool answered = false;
        // Every frame complete in what has come: parts are handed on at once,
        // the last frame ends the exchange.
        for (;;) {
            if (!haveHeader && in.size() >= wire::kFrameHeaderSize) {
                const std::uint32_t size = wire::FramePayloadLength(in.data());
                const bool part = in[0] == wire::kPart && onPart;
                if ((in[0] != wire::kOk && in[0] != wire::kFailure && !part) ||
                    size > wire::kMaxPayload) {
                    Fail("the reader sent a malformed answer", ReaderFailure::kRefused);
                }
                need = wire::kFrameHeaderSize + size;
                if (in.capacity() < need) in.reserve(need);
                haveHeader = true;
            }
            if (!haveHeader || in.size() < need) break;
            if (in[0] != wire::kPart) {
                answered = true;
                break;
            }
            if (!handlerFailure) {
                // The time the host takes over a part is not the reader's.
                const long long started = NowMs();
                try {
                    (*onPart)(in.data() + wire::kFrameHeaderSize, need - wire::kFrameHeaderSize);
                } catch (...) {
                    handlerFailure = std::current_exception();
                }
                deadline += NowMs() - started;
            }
            in.erase(0, need);
            need = wire::kFrameHeaderSize;
            haveHeader = false;
        }
        if (answered) break;
    }
    if (in.size() > need) {
        Fail("the reader sent more than it was asked for", ReaderFailure::kRefused);
    }
    const char status = in[0];
    std::string answer = std::move(in);
    answer.erase(0, wire::kFrameHeaderSize);  // in place: a table's answer can be large
    if (handlerFailure) std::rethrow_exception(handlerFailure);
    if (status == wire::kFailure) {
        DrainStderr();
        std::string err = stderrText_;
        for (char& c : err)
            if (c == '\n' || c == '\r') c = ' ';
        while (!err.empty() && err.back() == ' ') err.pop_back();
        if (answer == kOutOfMemoryAnswer) {
            throw ReaderError("the reader ran out of memory (its limit is " +
                                  std::to_string(limits_.memoryMiB) + " MiB)",
                              ReaderFailure::kResources, ENOMEM);
        }
        throw ReaderError(err.empty() ? answer : answer + ": " + err);
    }
    return answer;
}

}  // namespace ado::jet
