// The driver's use of the application thread's message queue: the pump that
// keeps callbacks and the host's windows alive while a board waits (between
// connection polls, for a scan's stop), and the notification message of the
// event-thread callback mode, whose sink the deliveries set up.
#pragma once

#include "platform/MessageQueue.h"

#include <atomic>

constexpr unsigned WM_SCAN_NOTIFY = plat::MSG_USER + 1;  // wParam: board index

// The hidden notification sink of the event-thread callback mode; null until
// that mode creates it.
extern std::atomic<plat::CMessageSink*> g_pNotificationSink;

// Dispatches everything queued for the calling thread, then runs its idle
// processing. False when a quit request was met (it is posted again).
bool RunMessagePump();
// RunMessagePump for one second, waiting on the queue in between.
void RunMessagePumpFor1s();
// Takes one queued scan notification of the sink and dispatches it.
void PumpCallbackMsg();
// PumpCallbackMsg for 800 ms, waiting on the queue in between.
void PumpCallbackMsgsFor800ms();
// Sleeps nMs in short slices with the host's idle processing between them,
// so that a host's windows stay alive while the driver waits.
void IdleWaitMs(int nMs);
// The slice of those waits.
constexpr int IDLE_SLICE_MS = 10;
