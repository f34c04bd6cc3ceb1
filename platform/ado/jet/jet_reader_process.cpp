#include "ado/jet/jet_reader_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
// reader never meets itself (which would leave it close-on-exec).
int MoveHigh(int fd) {
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return high;
}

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
    : limits_(limits) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        throw ReaderError(std::string("cannot create the reader's channel: ") +
                          std::strerror(errno));
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(sv[0]);
        close(sv[1]);
        throw ReaderError(std::string("cannot create the reader's error pipe: ") +
                          std::strerror(errno));
    }
    int childChannel = MoveHigh(sv[1]);
    int childErr = MoveHigh(errPipe[1]);
    channel_ = sv[0];
    stderr_ = errPipe[0];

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
        throw ReaderError("cannot start " + program + ": " + std::strerror(rc), true);
    }
    fcntl(stderr_, F_SETFL, fcntl(stderr_, F_GETFL) | O_NONBLOCK);
}

ReaderProcess::~ReaderProcess() {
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

void ReaderProcess::Reap(bool kill) {
    if (pid_ <= 0 || reaped_) return;
    // A reader that closed its channel is on its way out; give it a moment
    // before making sure.
    for (long long end = NowMs() + (kill ? 0 : kQuitGraceMs); !kill && NowMs() < end;) {
        pid_t r = waitpid(pid_, &status_, WNOHANG);
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            reaped_ = true;
            return;
        }
        poll(nullptr, 0, 2);
    }
    ::kill(pid_, SIGKILL);
    killed_ = true;
    for (;;) {
        pid_t r = waitpid(pid_, &status_, 0);
        if (r == pid_ || (r < 0 && errno != EINTR)) break;
    }
    reaped_ = true;
}

std::string ReaderProcess::ExitText() {
    if (killed_) return "the reader stopped answering and was ended";
    if (WIFSIGNALED(status_)) {
        // sigabbrev_np reads a constant table; strsignal may not be called from
        // several threads at once.
        const char* name = sigabbrev_np(WTERMSIG(status_));
        return std::string("the reader ended on signal ") + std::to_string(WTERMSIG(status_)) +
               (name ? std::string(" (SIG") + name + ")" : std::string());
    }
    if (WIFEXITED(status_))
        return "the reader exited with status " + std::to_string(WEXITSTATUS(status_));
    return "the reader ended";
}

void ReaderProcess::Fail(const std::string& why) {
    if (channel_ >= 0) close(channel_);
    channel_ = -1;
    Reap(!why.empty());
    // What the reader wrote before it went is still in the pipe.
    DrainStderr();
    std::string text = why.empty() ? ExitText() : why;
    std::string err = stderrText_;
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    for (char& c : err)
        if (c == '\n' || c == '\r') c = ' ';
    if (!err.empty()) text += ": " + err;
    brokenText_ = text;
    throw ReaderError(text);
}

std::string ReaderProcess::Request(char kind, const std::string& payload) {
    if (!brokenText_.empty()) throw ReaderError(brokenText_);
    const long long deadline = NowMs() + limits_.requestTimeoutMs;
    stderrText_.clear();

    std::string out = wire::Frame(kind, payload);
    std::size_t sent = 0;
    std::string in;
    std::size_t need = wire::kFrameHeaderSize;
    bool haveHeader = false;
    char buffer[65536];
    bool stderrOpen = true;
    for (;;) {
        long long left = deadline - NowMs();
        if (left <= 0) {
            Fail("the reader did not answer within " + std::to_string(limits_.requestTimeoutMs) +
                 " ms");
        }
        pollfd fds[2] = {
            {channel_, static_cast<short>(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0},
            {stderrOpen ? stderr_ : -1, POLLIN, 0}};
        int n = poll(fds, 2, static_cast<int>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(std::string("waiting for the reader failed: ") + std::strerror(errno));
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
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t r = recv(channel_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) Fail({});
            if (r > 0) {
                in.append(buffer, static_cast<std::size_t>(r));
                if (!haveHeader && in.size() >= wire::kFrameHeaderSize) {
                    const std::uint32_t size = wire::FramePayloadLength(in.data());
                    if ((in[0] != wire::kOk && in[0] != wire::kFailure) ||
                        size > wire::kMaxPayload) {
                        Fail("the reader sent a malformed answer");
                    }
                    need = wire::kFrameHeaderSize + size;
                    in.reserve(need);
                    haveHeader = true;
                }
                if (haveHeader && in.size() >= need) break;
            }
        }
    }
    if (in.size() > need) {
        Fail("the reader sent more than it was asked for");
    }
    const char status = in[0];
    std::string answer = std::move(in);
    answer.erase(0, wire::kFrameHeaderSize);  // in place: a table's answer can be large
    if (status == wire::kFailure) {
        DrainStderr();
        std::string err = stderrText_;
        for (char& c : err)
            if (c == '\n' || c == '\r') c = ' ';
        while (!err.empty() && err.back() == ' ') err.pop_back();
        throw ReaderError(err.empty() ? answer : answer + ": " + err);
    }
    return answer;
}

}  // namespace ado::jet
