// The project's own event-handler library. Each event becomes one line,
//     error: <message> (<source file>:<line>)
// written to standard error, or appended to the file named by MSGRELAY_LOG.
// MSGRELAY_LEVEL picks the events taken: "warning" (the default) takes errors
// and warnings, "error" errors only, "none" nothing. Both variables are read at
// each event, so a host can change them while it runs. An observer that the
// host registers sees every event first (msgrelay.h).
#include "msgrelay.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<MRL_EventObserver> observer{nullptr};

// Lowest event severity taken: errors count as more severe than warnings.
enum class Level { None, Error, Warning };

Level LevelFromEnvironment() {
    const char* level = std::getenv("MSGRELAY_LEVEL");
    if (level == nullptr) {
        return Level::Warning;
    }
    if (std::strcmp(level, "none") == 0) {
        return Level::None;
    }
    if (std::strcmp(level, "error") == 0) {
        return Level::Error;
    }
    return Level::Warning;
}

bool Takes(Level level, std::int32_t eventType) {
    switch (level) {
        case Level::None:
            return false;
        case Level::Error:
            return eventType == EVENT_TYPE_ERROR;
        case Level::Warning:
            return eventType == EVENT_TYPE_ERROR || eventType == EVENT_TYPE_WARNING;
    }
    return false;
}

// Control characters would split an event over several lines or garble a
// terminal; each becomes one space.
void AppendOnOneLine(std::string& line, const char* text) {
    if (text == nullptr) {
        return;
    }
    for (; *text != '\0'; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        line += (c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c);
    }
}

std::string FormatLine(std::int32_t eventType, const stEventRecord& record) {
    std::string line = eventType == EVENT_TYPE_WARNING ? "warning: " : "error: ";
    AppendOnOneLine(line, record.message);
    line += " (";
    AppendOnOneLine(line, record.sourceFile);
    line += ':';
    line += std::to_string(record.line);
    line += ")\n";
    return line;
}

// One write call carries the whole line, so lines from several threads or
// processes never interleave; only a short write (a full pipe) sends the rest
// after it.
bool WriteWhole(int fd, const std::string& line) {
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

extern "C" MRL_EXPORT int32_t MRL_IsHandled(int32_t eventType) {
    if (observer.load() != nullptr) return 1;
    return Takes(LevelFromEnvironment(), eventType) ? 1 : 0;
}

extern "C" MRL_EXPORT void MRL_SetEventObserver(MRL_EventObserver newObserver) {
    observer.store(newObserver);
}

namespace {

int32_t SendEvent(int32_t eventType, const stEventRecord* record) {
    if (record == nullptr) {
        return 0;
    }
    const MRL_EventObserver hostObserver = observer.load();
    const bool takenByHost = hostObserver != nullptr && hostObserver(eventType, record) != 0;
    if (!Takes(LevelFromEnvironment(), eventType)) {
        return takenByHost ? 1 : 0;
    }
    const char* logPath = std::getenv("MSGRELAY_LOG");
    const bool toStandardError = logPath == nullptr || logPath[0] == '\0';
    if (toStandardError && takenByHost) {
        return 1;
    }
    const std::string line = FormatLine(eventType, *record);
    if (toStandardError) {
        return WriteWhole(STDERR_FILENO, line) ? 1 : 0;
    }
    const int fd = open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // A log that cannot be opened (a missing folder, no right to write)
        // must not lose the event: it goes where it would without a log,
        // saying why it is there.
        if (takenByHost) return 1;
        const std::string note = "msgrelay: cannot open MSGRELAY_LOG '" + std::string(logPath) +
                                 "': " + std::strerror(errno) + "\n";
        return WriteWhole(STDERR_FILENO, note + line) ? 1 : 0;
    }
    const bool written = WriteWhole(fd, line);
    close(fd);
    return written ? 1 : 0;
}

}  // namespace

// A C entry point lets no exception out: an event that cannot even be
// formatted (no memory) is dropped.
extern "C" MRL_EXPORT int32_t MRL_SendEvent(int32_t eventType, const stEventRecord* record) {
    try {
        return SendEvent(eventType, record);
    } catch (...) {
        return 0;
    }
}
