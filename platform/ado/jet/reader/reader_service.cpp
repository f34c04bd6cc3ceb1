/*
 * Serves one file over a socket, one request at a time. ServeRequests first puts limits on the
 * process, then loops: ReadAll takes in a frame's header and payload, the ServedFile does the
 * work, and WriteAll sends the closing frame with a status and an answer. Between requests it
 * keeps just the opened file or the reason it could not be opened. An exception from a request
 * becomes a failure answer and the loop goes on, while a broken channel ends it.
 */
#include "reader_service.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "../jet_wire.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// AddressSanitizer and ThreadSanitizer reserve huge ranges of address space, which RLIMIT_AS would
// refuse, so such builds go without the memory limit.
#define OVEX_READER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OVEX_READER_SANITIZED 1
#endif
#endif

namespace ado::jet::reader {
namespace {

constexpr int kChannel = 3;

// Sets the soft and the hard limit alike, so an unprivileged process cannot raise it again.
void Limit(int resource, rlim_t value) {
    struct rlimit r {
        value, value
    };
    setrlimit(resource, &r);
}

bool ReadAll(void* buffer, std::size_t size) {
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = read(kChannel, p, size);
        if (n < 0 && errno == EINTR) continue;
        // End of stream counts as failure even halfway through a frame, so a caller never works on
        // a partly filled buffer.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The host closed the channel while an answer was on its way.
struct HostGone {};

bool WriteAll(const std::string& data) {
    const char* p = data.data();
    std::size_t size = data.size();
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would kill the
        // process here.
        ssize_t n = send(kChannel, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int ServeRequests(int argc, char** argv, FileOpener open) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <file> <memory MiB> <CPU s>\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const long memoryMiB = std::atol(argv[2]);
    const long cpuSeconds = std::atol(argv[3]);
#ifndef OVEX_READER_SANITIZED
    if (memoryMiB > 0) Limit(RLIMIT_AS, static_cast<rlim_t>(memoryMiB) << 20);
#else
    (void)memoryMiB;
#endif
    if (cpuSeconds > 0) Limit(RLIMIT_CPU, static_cast<rlim_t>(cpuSeconds));
    // Descriptors the host left open without close-on-exec are none of ours.
    close_range(kChannel + 1, ~0u, 0);
    Limit(RLIMIT_CORE, 0);   // a crash here is expected on bad files; leave no core behind
    // This limit covers regular files, not sockets, so answers still go out.
    Limit(RLIMIT_FSIZE, 0);  // reads only: any attempt to write a file fails

    std::unique_ptr<ServedFile> file;
    std::string openFailure;
    for (;;) {
        char header[wire::kFrameHeaderSize];
        if (!ReadAll(header, sizeof header)) return 0;  // host closed the channel
        const std::uint32_t size = wire::FramePayloadLength(header);
        if (size > 1024) return 3;  // requests are tiny; anything else is not our host
        std::string payload(size, '\0');
        if (!ReadAll(payload.data(), size)) return 0;
        const char kind = header[0];
        if (kind == wire::kQuit) return 0;

        std::string answer;
        char status = wire::kOk;
        try {
            if (!file && openFailure.empty()) {
                try {
                    file = open(path);
                } catch (const std::runtime_error& e) {
                    // Kept so that later requests get the same reason without another attempt.
                    // Other exceptions, such as std::bad_alloc, go to the outer handler and leave
                    // this empty, so the next request tries to open again.
                    openFailure = e.what();
                }
            }
            if (!file) throw std::runtime_error(openFailure);
            if (kind == wire::kListTables) {
                answer = file->ListTables();
            } else if (kind == wire::kReadTable) {
                wire::Reader r(payload.data(), payload.size());
                std::uint32_t page = r.U32();
                if (r.failed()) throw std::runtime_error("bad request");
                answer = file->ReadTable(page, [](const std::string& part) {
                    const std::string head =
                        wire::FrameHeader(wire::kPart, static_cast<std::uint32_t>(part.size()));
                    // HostGone does not derive from std::exception, so the handler that builds
                    // failure answers cannot take it. If ReadTable fails after some parts went
                    // out, the host sees those parts followed by a failure frame.
                    if (!WriteAll(head) || !WriteAll(part)) throw HostGone();
                });
            } else {
                throw std::runtime_error("unknown request");
            }
        } catch (const HostGone&) {
            return 0;
        } catch (const std::exception& e) {
            status = wire::kFailure;
            answer = e.what();
        }
        // Header and payload apart: a table's answer is not copied into a frame.
        const std::string head =
            wire::FrameHeader(status, static_cast<std::uint32_t>(answer.size()));
        if (!WriteAll(head) || !WriteAll(answer)) return 0;
    }
}

}  // namespace ado::jet::reader
