/*
 * The interface between the limits library and an event-handler library.
 *
 * The limits library loads a shared library named MRL_LIBRARY_FILE_NAME at run
 * time, with the dynamic loader's ordinary search order (LD_LIBRARY_PATH, the
 * run path, the system folders), and looks up the two entry points below by
 * their plain C names. Any library that exports them can take the events: write
 * one against this header and place it where the loader finds it. When no such
 * library is found, events are dropped without a word.
 *
 * Plain C; usable from C and C++.
 */
#ifndef OVEX_MSGRELAY_H
#define OVEX_MSGRELAY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define MRL_EXPORT __attribute__((visibility("default")))
#else
#define MRL_EXPORT
#endif

#define MRL_LIBRARY_FILE_NAME "libMsgRelayLib.so"
#define MRL_SEND_EVENT_NAME "MRL_SendEvent"
#define MRL_IS_HANDLED_NAME "MRL_IsHandled"
#define MRL_SET_EVENT_OBSERVER_NAME "MRL_SetEventObserver"

/* Event types. */
#define EVENT_TYPE_ERROR 1   /* a failure */
#define EVENT_TYPE_WARNING 2 /* a failure marked as a warning only */

/*
 * One event. The texts are NUL-terminated single-byte texts, never null (an
 * absent text is ""), and stay valid only until MRL_SendEvent returns: copy
 * what you keep.
 */
typedef struct stEventRecord {
    int32_t status;         /* -1 for an error, 1 for a warning */
    const char* message;    /* the failure text */
    const char* moduleName; /* file path of the reporting module, "" when none is registered */
    const char* sourceFile; /* path of the source file that raised the failure */
    int32_t line;           /* source line that raised the failure */
} stEventRecord;

/*
 * Takes one event of the given type. The sender ignores the result; return
 * non-zero when the event was taken. Events may arrive from several threads,
 * one call at a time.
 */
MRL_EXPORT int32_t MRL_SendEvent(int32_t eventType, const stEventRecord* record);

/*
 * Non-zero when the library wants events of this type. The sender asks before
 * it formats a message, and skips the formatting and the send on 0.
 */
MRL_EXPORT int32_t MRL_IsHandled(int32_t eventType);

/*
 * An observer in the host's own process: a host that carries each failure's
 * text in its own errors (a language binding, say) registers one and reads the
 * text of the event that its call just caused. The observer is called with
 * every event, whatever MSGRELAY_LEVEL says, on the thread that reported it
 * and before MRL_SendEvent returns; the record is valid only during the call.
 * While one is registered MRL_IsHandled answers non-zero, so that no event is
 * dropped unformatted. When the observer returns non-zero the event counts as
 * taken by the host and is not written to standard error; a file named by
 * MSGRELAY_LOG still gets its line. Null removes the observer.
 */
typedef int32_t (*MRL_EventObserver)(int32_t eventType, const stEventRecord* record);
MRL_EXPORT void MRL_SetEventObserver(MRL_EventObserver observer);

/* The entry points as the sender looks them up. */
typedef int32_t (*MRL_SendEventFunction)(int32_t eventType, const stEventRecord* record);
typedef int32_t (*MRL_IsHandledFunction)(int32_t eventType);
typedef void (*MRL_SetEventObserverFunction)(MRL_EventObserver observer);

#ifdef __cplusplus
}
#endif

#endif /* OVEX_MSGRELAY_H */
