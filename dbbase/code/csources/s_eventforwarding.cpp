#include "s_eventforwarding.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

// The event record, the library's file name and its entry points; only the
// declarations are used, the library is loaded at run time.
#include "msgrelay.h"

namespace {

using SendEventFunction = decltype(&MRL_SendEvent);
using IsHandledFunction = decltype(&MRL_IsHandled);

constexpr const char* kLibraryFileName = MRL_LIBRARY_FILE_NAME;
constexpr const char* kSendEventName = MRL_SEND_EVENT_NAME;
constexpr const char* kIsHandledName = MRL_IS_HANDLED_NAME;

// Message buffers of the formatted path: a first try, and a larger one that
// takes whatever fits when the first is too small.
constexpr std::size_t kFirstMessageBufferSize = 600;
constexpr std::size_t kSecondMessageBufferSize = 1200;

// Process-wide binding state. Everything here is constant-initialised, so a
// report made while static objects are still being constructed finds it ready.
std::mutex libraryLoadMutex;
std::atomic<os::HMODULE> eventHandlerLibrary{nullptr};

std::atomic<os::HMODULE> eventSourceModule{nullptr};
std::once_flag firstReportDone;
char moduleNameBuffer[256] = "";

std::once_flag sendEventLookedUp;
SendEventFunction sendEvent = nullptr;
std::once_flag isHandledLookedUp;
IsHandledFunction isHandled = nullptr;

// Guards the one record from being filled by one report while another's is
// being sent. Reports are serialised rather than given records of their own,
// so the handler also sees one event at a time.
std::mutex reportMutex;
stEventRecord eventRecord = {0, "", moduleNameBuffer, "", 0};

void ReadSourceModuleName() {
    const os::HMODULE module = eventSourceModule.load();
    if (module != nullptr) {
        os::GetModuleFileNameA(module, moduleNameBuffer, sizeof moduleNameBuffer);
    }
}

// Formats into buffer at most maxCharacters characters; -1 when the text does
// not fit or cannot be formatted.
int FormatBounded(char* buffer, std::size_t maxCharacters, const char* format, std::va_list args) {
    const int length = std::vsnprintf(buffer, maxCharacters + 1, format, args);
    if (length < 0 || static_cast<std::size_t>(length) > maxCharacters) {
        return -1;
    }
    return length;
}

}  // namespace

os::HMODULE LoadEventHandlerLibrary() {
    os::HMODULE library = eventHandlerLibrary.load(std::memory_order_acquire);
    if (library != nullptr) {
        return library;
    }
    std::lock_guard<std::mutex> lock(libraryLoadMutex);
    library = eventHandlerLibrary.load(std::memory_order_relaxed);
    if (library == nullptr) {
        // Never released: the entry points looked up from it must stay valid.
        library = os::LoadLibraryA(kLibraryFileName);
        eventHandlerLibrary.store(library, std::memory_order_release);
    }
    return library;
}

void SetEventSourceModule(os::HMODULE module) { eventSourceModule.store(module); }

void ForwardEvent(std::int32_t eventType, const char* sourceFile, std::int32_t line,
                  std::int32_t status, const char* message) {
    const os::HMODULE library = LoadEventHandlerLibrary();
    if (library == nullptr) {
        return;
    }
    std::call_once(firstReportDone, ReadSourceModuleName);
    // Looked up once: a missing entry point stays missing for the process.
    std::call_once(sendEventLookedUp, [library] {
        sendEvent =
            reinterpret_cast<SendEventFunction>(os::GetProcAddress(library, kSendEventName));
    });
    if (sendEvent == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(reportMutex);
    eventRecord.status = status;
    eventRecord.message = message != nullptr ? message : "";
    eventRecord.sourceFile = sourceFile != nullptr ? sourceFile : "";
    eventRecord.line = line;
    sendEvent(eventType, &eventRecord);  // its result says nothing the reporter could act on
}

void ForwardFormattedEvent(std::int32_t eventType, const char* sourceFile, std::int32_t line,
                           std::int32_t status, const char* format, ...) {
    const os::HMODULE library = LoadEventHandlerLibrary();
    if (library == nullptr) {
        return;
    }
    std::call_once(isHandledLookedUp, [library] {
        isHandled =
            reinterpret_cast<IsHandledFunction>(os::GetProcAddress(library, kIsHandledName));
    });
    if (isHandled == nullptr || isHandled(eventType) == 0) {
        return;  // nobody wants it: do not spend the formatting
    }

    std::va_list args;
    va_start(args, format);
    std::va_list argsAgain;
    va_copy(argsAgain, args);
    // A buffer that cannot be had drops the event like an unheard one.
    std::unique_ptr<char[]> message(new (std::nothrow) char[kFirstMessageBufferSize]());
    if (message && format != nullptr &&
        FormatBounded(message.get(), kFirstMessageBufferSize - 1, format, args) == -1) {
        message.reset(new (std::nothrow) char[kSecondMessageBufferSize]());
        if (message) std::vsnprintf(message.get(), kSecondMessageBufferSize, format, argsAgain);
    }
    va_end(argsAgain);
    va_end(args);

    if (message) ForwardEvent(eventType, sourceFile, line, status, message.get());
}
