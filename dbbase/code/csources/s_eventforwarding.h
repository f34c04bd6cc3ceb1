// Binding to the event-handler library, a shared library outside this one that
// decides what becomes of each reported failure (shows it, logs it, drops it).
//
// The library, "libMsgRelayLib.so", is loaded with the dynamic loader's
// ordinary search order when an event manager is made (s_eventmanager.h), so
// that it is in place before a failure that leaves no descriptor to load it
// with, and otherwise at the first report. Until a load succeeds every report
// tries again and is otherwise dropped without a word; once loaded, the library
// stays loaded for the life of the process. Its two entry points, the event
// record they receive and the event types are published for handler writers in
// msgrelay/msgrelay.h.
//
// Reporting never fails and never throws: nothing tells the reporter whether an
// event arrived. Safe to call from several threads; reports are sent one at a
// time.
#pragma once

#include <cstdint>

#include "os/os.h"

// Event types, as in msgrelay.h (an identical redefinition, so both headers can
// meet in one file).
#define EVENT_TYPE_ERROR 1
#define EVENT_TYPE_WARNING 2

// The event-handler library's module handle, loading it if no earlier call has
// managed to; null when it cannot be loaded (tried again at the next call).
os::HMODULE LoadEventHandlerLibrary();

// Registers the module whose file path goes with every event as its module
// name. Takes effect only when called before the first report that finds the
// event-handler library: that report reads the path, once (at most 255
// characters). Without a registered module the module name is "".
void SetEventSourceModule(os::HMODULE module);

// Sends one event of eventType (EVENT_TYPE_ERROR or EVENT_TYPE_WARNING). A null
// sourceFile or message goes out as "". The texts need only live until the call
// returns. Dropped when the library or its send entry point is missing.
void ForwardEvent(std::int32_t eventType, const char* sourceFile, std::int32_t line,
                  std::int32_t status, const char* message);

// Like ForwardEvent, with the message formatted printf-style from format and
// the arguments after it, cut to 1199 characters. Asks the library first
// whether it wants events of eventType; when it does not, or lacks the entry
// point that answers, nothing is formatted and nothing is sent.
void ForwardFormattedEvent(std::int32_t eventType, const char* sourceFile, std::int32_t line,
                           std::int32_t status, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
