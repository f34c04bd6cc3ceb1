// Hands failure records to the event-handler library loaded at run time
// (see s_eventforwarding.h), which making an event manager loads. Holds no
// state of its own.
#pragma once

#include "s_spaceexception.h"

class S_EventManager {
  public:
    S_EventManager();
    virtual ~S_EventManager();

    // Forwards the failure as one event: type error (1) or warning (2) by its
    // warning flag, with its status, message, source file and line. Never throws;
    // without an event-handler library the event quietly goes nowhere.
    void ReportException(const S_SpaceException& failure);
};
