#include "s_eventmanager.h"

#include <string>

#include "s_eventforwarding.h"

S_EventManager::S_EventManager() = default;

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
