// The network event thread: one wait over the readable sockets and
// not-full events of every scanning board in the event-thread modes; it
// moves points into the boards' rings and posts scan notifications. The
// application's thread changes its wait list only through the handshake of
// Thread_ChangeEventsToWait.
#pragma once

#include <cstdint>

class CRavixSocket;

// True once the first Pub_NetworkEventThread switched the mode on.
bool EventThreadModeOn();
// Pub_NetworkEventThread's part: switches the mode on and starts the thread once.
bool EnableEventThread();
// Asks the thread to rebuild its wait list and waits for its answer
// (200 ms for the list lock, 500 ms for the answer). False also when the
// thread does not run or the list could not take every scanning board.
bool Thread_ChangeEventsToWait();
// Pub_Exit: stop flag, wake, join. The mode is off again afterwards, so
// boards registered after Pub_Exit start a fresh thread.
void StopEventThread();
void SetEventThreadPriority(uint8_t bLevel);

// Test hook, for tests only: the thread waits ulMs before it answers a
// wait-list request (0, the default, answers at once). It lets a test see
// what an unanswered handshake does without racing the scheduler.
void SetEventThreadAnswerDelayForTest(uint32_t ulMs);
