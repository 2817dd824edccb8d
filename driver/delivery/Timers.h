// The callback deliveries that run on the application's thread: the 50 ms
// thread timer of the "Callback" mode and the hidden notification sink of
// the event-thread callback mode.
#pragma once

#include <cstdint>

class CRavixSocket;

// Pub_SetCallBackFunc's part: the sink when the event thread runs, else the
// thread timer, each created once on the calling thread.
void StartCallbackDelivery();
// Pub_Exit: timer killed, sink destroyed. The timer can only be killed on
// the thread that started it; called elsewhere, the timer ends itself at
// its next firing.
void StopDeliveryTimerAndSink();
// Posts WM_SCAN_NOTIFY for a board to the sink, from any thread; false when
// there is no sink or its queue is full.
bool PostScanNotification(uint32_t ulBoardIndex);
