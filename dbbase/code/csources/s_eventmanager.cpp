#include "s_eventmanager.h"

#include <string>

#include "s_eventforwarding.h"

// The event-handler library is loaded now rather than at the first report: a
// failure caused by the process running out of descriptors or memory would
// otherwise find none left to load it with, and go unreported.
S_EventManager::S_EventManager() { LoadEventHandlerLibrary(); }

S_EventManager::~S_EventManager() = default;

void S_EventManager::ReportException(const S_SpaceException& failure) {
    const std::int32_t eventType = failure.IsWarning() ? EVENT_TYPE_WARNING : EVENT_TYPE_ERROR;
    try {
        // The copies outlive the send, which is all the handler may rely on.
        const std::string message = failure.GetMessageText();
        const std::string sourceFile = failure.GetSourceFile();
        ForwardEvent(eventType, sourceFile.c_str(), failure.GetLine(), failure.GetStatus(),
                     message.c_str());
    } catch (...) {
        // Reporting must never fail the operation that reports: an event that
        // cannot even be copied (out of memory) is dropped like an unheard one.
    }
}
