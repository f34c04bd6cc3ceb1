/*
 * An event-handler library for tests: keeps a copy of every event it is sent,
 * in memory, and hands them back through the RecordingRelay_ functions (see
 * tests/support/recorded_events.h). Written in C against msgrelay.h, so it also
 * shows that the published header serves a C library.
 */
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "msgrelay.h"

typedef struct RecordedEvent {
    int32_t type;
    int32_t status;
    char* message;
    char* moduleName;
    char* sourceFile;
    int32_t line;
} RecordedEvent;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static RecordedEvent* events = NULL;
static int32_t eventCount = 0;
static int32_t eventCapacity = 0;
static int32_t unhandledTypes[8];
static int32_t unhandledTypeCount = 0;
static int32_t isHandledCalls = 0;

/* A copy of text; a null text (which the sender must never pass) is kept as
 * "(null)" so that a test sees it. */
static char* CopyText(const char* text) {
    const char* source = text != NULL ? text : "(null)";
    const size_t size = strlen(source) + 1;
    char* copy = malloc(size);
    if (copy != NULL) {
        memcpy(copy, source, size);
    }
    return copy;
}

static int IsUnhandled(int32_t eventType) {
    int32_t i;
    for (i = 0; i < unhandledTypeCount; ++i) {
        if (unhandledTypes[i] == eventType) {
            return 1;
        }
    }
    return 0;
}

MRL_EXPORT int32_t MRL_SendEvent(int32_t eventType, const stEventRecord* record) {
    RecordedEvent event;
    if (record == NULL) {
        return 0;
    }
    /* Field by field, as a slow reader would: a record changed under the call
     * shows up as a mixed event. */
    event.type = eventType;
    event.status = record->status;
    event.message = CopyText(record->message);
    event.moduleName = CopyText(record->moduleName);
    event.sourceFile = CopyText(record->sourceFile);
    event.line = record->line;

    pthread_mutex_lock(&lock);
    if (eventCount == eventCapacity) {
        const int32_t capacity = eventCapacity == 0 ? 64 : eventCapacity * 2;
        RecordedEvent* grown = realloc(events, (size_t)capacity * sizeof *grown);
        if (grown == NULL) {
            pthread_mutex_unlock(&lock);
            return 0;
        }
        events = grown;
        eventCapacity = capacity;
    }
    events[eventCount++] = event;
    pthread_mutex_unlock(&lock);
    return 1;
}

MRL_EXPORT int32_t MRL_IsHandled(int32_t eventType) {
    int32_t handled;
    pthread_mutex_lock(&lock);
    ++isHandledCalls;
    handled = !IsUnhandled(eventType);
    pthread_mutex_unlock(&lock);
    return handled;
}

MRL_EXPORT int32_t RecordingRelay_Count(void) {
    int32_t count;
    pthread_mutex_lock(&lock);
    count = eventCount;
    pthread_mutex_unlock(&lock);
    return count;
}

/* Fills the fields of event number index (from 0); the texts stay valid until
 * RecordingRelay_Clear. 0 when there is no such event. */
MRL_EXPORT int32_t RecordingRelay_Event(int32_t index, int32_t* type, int32_t* status,
                                        const char** message, const char** moduleName,
                                        const char** sourceFile, int32_t* line) {
    int32_t found = 0;
    pthread_mutex_lock(&lock);
    if (index >= 0 && index < eventCount) {
        const RecordedEvent* event = &events[index];
        *type = event->type;
        *status = event->status;
        *message = event->message;
        *moduleName = event->moduleName;
        *sourceFile = event->sourceFile;
        *line = event->line;
        found = 1;
    }
    pthread_mutex_unlock(&lock);
    return found;
}

/* Forgets every recorded event and answers every type as handled again. */
MRL_EXPORT void RecordingRelay_Clear(void) {
    int32_t i;
    pthread_mutex_lock(&lock);
    for (i = 0; i < eventCount; ++i) {
        free(events[i].message);
        free(events[i].moduleName);
        free(events[i].sourceFile);
    }
    eventCount = 0;
    unhandledTypeCount = 0;
    isHandledCalls = 0;
    pthread_mutex_unlock(&lock);
}

/* Sets what MRL_IsHandled answers for eventType (every type is handled until
 * told otherwise). */
MRL_EXPORT void RecordingRelay_SetHandled(int32_t eventType, int32_t handled) {
    int32_t i;
    pthread_mutex_lock(&lock);
    if (handled) {
        for (i = 0; i < unhandledTypeCount; ++i) {
            if (unhandledTypes[i] == eventType) {
                unhandledTypes[i] = unhandledTypes[--unhandledTypeCount];
                break;
            }
        }
    } else if (!IsUnhandled(eventType) &&
               unhandledTypeCount < (int32_t)(sizeof unhandledTypes / sizeof *unhandledTypes)) {
        unhandledTypes[unhandledTypeCount++] = eventType;
    }
    pthread_mutex_unlock(&lock);
}

/* How often MRL_IsHandled was asked since the last clear. */
MRL_EXPORT int32_t RecordingRelay_IsHandledCalls(void) {
    int32_t calls;
    pthread_mutex_lock(&lock);
    calls = isHandledCalls;
    pthread_mutex_unlock(&lock);
    return calls;
}
