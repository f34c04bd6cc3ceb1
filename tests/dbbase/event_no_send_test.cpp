// A process whose event-handler library lacks the send entry point.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "s_eventforwarding.h"
#include "s_eventmanager.h"

namespace {

int sendLookups = 0;
int isHandledLookups = 0;

}  // namespace

// The link wraps every dlsym of this program, the loader stand-ins' included.
extern "C" void* __real_dlsym(void* handle, const char* name);
extern "C" void* __wrap_dlsym(void* handle, const char* name) {
    if (name != nullptr && std::strcmp(name, "MRL_SendEvent") == 0) {
        ++sendLookups;
    }
    if (name != nullptr && std::strcmp(name, "MRL_IsHandled") == 0) {
        ++isHandledLookups;
    }
    return __real_dlsym(handle, name);
}

namespace {

TEST(EventForwardingWithoutSendEntryPoint, DropsEveryEventAndLooksUpEachEntryPointOnce) {
    // Loaded by full path, it is the library the forwarding then finds by name.
    void* relay = dlopen(NO_SEND_RELAY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(relay, nullptr) << dlerror();
    const auto isHandledCalls =
        reinterpret_cast<std::int32_t (*)()>(__real_dlsym(relay, "NoSendRelay_IsHandledCalls"));
    ASSERT_NE(isHandledCalls, nullptr);
    ASSERT_EQ(LoadEventHandlerLibrary(), relay);

    S_EventManager manager;
    for (int i = 0; i < 3; ++i) {
        manager.ReportException(S_SpaceException("a.cpp", i, "dropped", false));
        ForwardEvent(EVENT_TYPE_WARNING, "b.cpp", i, 1, "dropped");
        ForwardFormattedEvent(EVENT_TYPE_ERROR, "c.cpp", i, -1, "dropped %d", i);
    }
    EXPECT_EQ(sendLookups, 1);
    EXPECT_EQ(isHandledLookups, 1);
    // The formatted path still asks, then finds nothing to send with.
    EXPECT_EQ(isHandledCalls(), 3);
}

}  // namespace
