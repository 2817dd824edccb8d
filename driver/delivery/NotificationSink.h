// The hidden notification sink of the event-thread callback mode: the
// network event thread posts WM_SCAN_NOTIFY for a board that has points,
// and the application's thread, which created the sink, handles it.
#pragma once

#include <cstddef>
#include <cstdint>

// Creates the sink once on the calling thread; pfnOnNotify handles each
// notification there, with the board's index.
void StartNotificationSink(void (*pfnOnNotify)(uint32_t ulBoardIndex));
// Pub_Exit: the sink destroyed; posts from then on find nobody.
void StopNotificationSink();
// Posts WM_SCAN_NOTIFY for a board to the sink, from any thread; false when
// there is no sink or its queue is full.
bool PostScanNotification(uint32_t ulBoardIndex);
// Posts WM_SCAN_NOTIFY for several boards as one batch, so one wake-up of
// the application serves them all; returns how many were posted (the
// first ones).
std::size_t PostScanNotifications(const uintptr_t* pwBoardIndices, std::size_t n);
