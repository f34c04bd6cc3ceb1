#include "extraction_processes.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "limits_db_generator.h"
#include "ovex_limitsreadonlyrequests.h"

namespace ovex_bench {
namespace {

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL: a child that has gone is a failed batch, not a SIGPIPE.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool Extract(Ovex_LimitsReadOnlyRequests& facade) {
    stOvexServCode service = {};
    std::strcpy(service.servCode, "FSS");
    stOvexExams* exams = nullptr;
    int count = 0;
    const stOvexStatus status =
        facade.Extract_Limits(OVEX_LINK_DOWN, service, ProbeRequest::kFrequency,
                              ProbeRequest::kBandwidth, ProbeRequest::kDay, &exams, &count);
    facade.EmptyStOvexExams(exams, count);
    return status == OVEX_OK;
}

double ProcessorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The child's side: a facade of its own, opened after the fork, so that
// nothing of the parent's connections is used here. Replies a zero batch
// when ready (a negative one when not), then each batch's times (negative
// when an extraction failed) until told 0 or the channel closes.
[[noreturn]] void ServeBatches(int channel, const std::string& path) {
    {
        Ovex_LimitsReadOnlyRequests facade;
        ExtractionProcesses::Batch reply;
        if (facade.openConnectionToOvexLimitsDb(path.c_str()) != OVEX_OK || !Extract(facade)) {
            reply.seconds = -1;
        }
        bool open = WriteAll(channel, &reply, sizeof reply) && reply.seconds == 0;
        int batch = 0;
        while (open && ReadAll(channel, &batch, sizeof batch) && batch > 0) {
            const double processorStart = ProcessorSeconds();
            const auto start = std::chrono::steady_clock::now();
            bool ok = true;
            for (int i = 0; i < batch && ok; ++i) ok = Extract(facade);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            reply.seconds = ok ? elapsed.count() : -1;
            reply.processorSeconds = ProcessorSeconds() - processorStart;
            open = WriteAll(channel, &reply, sizeof reply) && ok;
        }
    }
    // The parent's objects (its facades, the benchmark library's state) are
    // not this process's to destroy.
    ::_exit(0);
}

}  // namespace

ExtractionProcesses::ExtractionProcesses(int count, const std::string& path) {
    for (int i = 0; i < count; ++i) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return;
        }
        if (pid == 0) {
            ::close(ends[0]);
            // Earlier children's channels would otherwise stay open here too.
            for (const Child& other : children_) ::close(other.channel);
            ServeBatches(ends[1], path);
        }
        ::close(ends[1]);
        children_.push_back({pid, ends[0]});
    }
    ready_ = true;
    for (const Child& child : children_) {
        Batch reply;
        if (!ReadAll(child.channel, &reply, sizeof reply) || reply.seconds != 0) ready_ = false;
    }
}

ExtractionProcesses::~ExtractionProcesses() {
    for (const Child& child : children_) {
        const int quit = 0;
        WriteAll(child.channel, &quit, sizeof quit);
        ::close(child.channel);
    }
    for (const Child& child : children_) {
        int status = 0;
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

ExtractionProcesses::Batch ExtractionProcesses::RunBatch(int batch) {
    Batch result;
    result.seconds = -1;
    if (!ready_) return result;
    // Every child is told before any reply is read, so that they run together.
    for (const Child& child : children_) {
        if (!WriteAll(child.channel, &batch, sizeof batch)) {
            ready_ = false;
            return result;
        }
    }
    Batch total;
    for (const Child& child : children_) {
        Batch reply;
        reply.seconds = -1;
        if (!ReadAll(child.channel, &reply, sizeof reply) || reply.seconds < 0) ready_ = false;
        total.seconds += reply.seconds;
        total.processorSeconds += reply.processorSeconds;
    }
    if (!ready_) return result;
    total.seconds /= static_cast<double>(children_.size());
    return total;
}

}  // namespace ovex_bench
