/*
 * An event-handler library for tests that lacks MRL_SendEvent: it only answers
 * MRL_IsHandled, with "handled" for every type, and counts how often it is asked.
 */
#include "msgrelay.h"

static int32_t isHandledCalls = 0;

MRL_EXPORT int32_t MRL_IsHandled(int32_t eventType) {
    (void)eventType;
    ++isHandledCalls;
    return 1;
}

MRL_EXPORT int32_t NoSendRelay_IsHandledCalls(void) { return isHandledCalls; }
