#include "delivery/EventThread.h"

#include "interface/Trace.h"

// The event-thread modes are not part of this build yet: the mode is refused
// where it is chosen, so none of the paths below is ever reached with a board
// in that mode.
bool EventThreadModeOn() { return false; }

bool EnableEventThread()
{
    TraceLevel(1, "Pub_NetworkEventThread -> event-thread mode is not available");
    return false;
}

bool Thread_ChangeEventsToWait() { return false; }

void StopEventThread() {}

void SetEventThreadPriority(uint8_t) {}
