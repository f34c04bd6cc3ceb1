// Reads back the events that the code under test reported, for any test.
//
// recorded_events::Install() loads the recording event-handler library (built
// from tests/dbbase/relays/recording_relay.c) by its full path. The base layer
// later asks the loader for "libMsgRelayLib.so" by name, and the loader hands
// it the library already in the process under that name, whatever the run path
// or LD_LIBRARY_PATH. Call Install() before the code under test reports
// anything, e.g. in SetUp(); it is cheap to call again.
//
//     ASSERT_TRUE(recorded_events::Install());
//     recorded_events::Clear();
//     ... code that reports ...
//     EXPECT_EQ(recorded_events::CountWithMessage("Cannot open the database"), 1u);
//
// The recording library has to be built: tests outside tests/dbbase add
// `add_dependencies(<their test target> recording_relay)`.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace recorded_events {

struct Event {
    std::int32_t type = 0;  // 1 error, 2 warning
    std::int32_t status = 0;
    std::string message;
    std::string moduleName;
    std::string sourceFile;
    std::int32_t line = 0;
};

inline const char* LibraryPath() {
    return OVEX_BINARY_DIR "/test-relays/recording/libMsgRelayLib.so";
}

namespace detail {

inline void* Library() {
    static void* const library = dlopen(LibraryPath(), RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <typename Function>
Function Lookup(const char* name) {
    void* library = Library();
    return library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

}  // namespace detail

// True when the recording library is loaded and will receive the events.
inline bool Install() { return detail::Library() != nullptr; }

// Every event received since the last Clear, oldest first.
inline std::vector<Event> All() {
    using CountFunction = std::int32_t (*)();
    using EventFunction = std::int32_t (*)(std::int32_t, std::int32_t*, std::int32_t*, const char**,
                                           const char**, const char**, std::int32_t*);
    std::vector<Event> events;
    const auto count = detail::Lookup<CountFunction>("RecordingRelay_Count");
    const auto get = detail::Lookup<EventFunction>("RecordingRelay_Event");
    if (count == nullptr || get == nullptr) {
        return events;
    }
    const std::int32_t total = count();
    for (std::int32_t i = 0; i < total; ++i) {
        Event event;
        const char* message = nullptr;
        const char* moduleName = nullptr;
        const char* sourceFile = nullptr;
        if (get(i, &event.type, &event.status, &message, &moduleName, &sourceFile, &event.line)) {
            event.message = message;
            event.moduleName = moduleName;
            event.sourceFile = sourceFile;
            events.push_back(event);
        }
    }
    return events;
}

// How many events were received since the last Clear.
inline std::size_t Count() { return All().size(); }

// How many of them carry exactly this message.
inline std::size_t CountWithMessage(const std::string& message) {
    std::size_t matching = 0;
    for (const Event& event : All()) {
        matching += event.message == message ? 1 : 0;
    }
    return matching;
}

// Forgets the events received so far and answers every event type as handled.
inline void Clear() {
    if (const auto clear = detail::Lookup<void (*)()>("RecordingRelay_Clear")) {
        clear();
    }
}

// Sets whether the library answers that it wants events of this type (it asks
// before a formatted event is formatted).
inline void SetHandled(std::int32_t eventType, bool handled) {
    using SetFunction = void (*)(std::int32_t, std::int32_t);
    if (const auto set = detail::Lookup<SetFunction>("RecordingRelay_SetHandled")) {
        set(eventType, handled ? 1 : 0);
    }
}

// How often the library was asked whether it wants a type, since the last Clear.
inline std::int32_t IsHandledCalls() {
    using CallsFunction = std::int32_t (*)();
    const auto calls = detail::Lookup<CallsFunction>("RecordingRelay_IsHandledCalls");
    return calls != nullptr ? calls() : -1;
}

}  // namespace recorded_events
