// The callback deliveries that run on the application's thread: the 50 ms
// thread timer of the "Callback" mode and the hidden notification sink of
// the event-thread callback mode.
#pragma once

#include <cstddef>
#include <cstdint>

class CRavixSocket;

// Pub_SetCallBackFunc's part, for a board in event-thread mode or not: the
// sink, or the thread timer's home, each set up once on the calling thread.
// The board's own mode decides, so that a board in the "Callback" mode
// still gets its timer when another board has started the event thread.
void StartCallbackDelivery(bool bEventThreadBoard);
// A scan of a "Callback" board has started, on any thread: the timer runs
// from now on. It stops by itself once no such board has a scan to read,
// so idle boards wake nobody.
void ArmCallbackTimer();
// Pub_Exit: timer killed, sink destroyed. The timer can only be killed on
// the thread that started it; called elsewhere, the timer ends itself at
// its next firing.
void StopDeliveryTimerAndSink();
// Posts WM_SCAN_NOTIFY for a board to the sink, from any thread; false when
// there is no sink or its queue is full.
bool PostScanNotification(uint32_t ulBoardIndex);
// Posts WM_SCAN_NOTIFY for several boards as one batch, so one wake-up of
// the application serves them all; returns how many were posted (the
// first ones).
std::size_t PostScanNotifications(const uintptr_t* pwBoardIndices, std::size_t n);
