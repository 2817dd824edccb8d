// The event thread's poll set, computed from its list of boards: slot 0 is
// the list-change event, then two slots per listed board, its socket and its
// ring's not-full event. A slot that must not wake the thread holds -1,
// which poll() passes over, so the layout never changes between rebuilds.
#pragma once

#include "platform/WaitForAny.h"

#include <poll.h>

// Boards one wait can take within the platform's limit: 1 + 2 per board.
constexpr int MaxListedBoards(int nWaitMax) { return nWaitMax < 1 ? 0 : (nWaitMax - 1) / 2; }
constexpr int MAX_LISTED_BOARDS = MaxListedBoards(plat::WAIT_MAX_OBJECTS);

// What the thread knows of one listed board when it goes to sleep.
struct SWaitSlot {
    int hSocket = -1;
    int hNotFull = -1;
    bool bGone = false;        // socket closed or ended: nothing of it may wake the thread
    bool bBufferFull = false;  // ring full: the socket waits for the not-full event
    bool bStopped = false;     // stop token seen: later bytes wake nobody
};

inline int SocketSlot(int nBoard) { return 1 + 2 * nBoard; }
inline int NotFullSlot(int nBoard) { return 2 + 2 * nBoard; }

// Fills pOut (room for 1 + 2 * nBoards) and returns the number of slots.
int FillWaitSet(int hChange, const SWaitSlot* pSlots, int nBoards, pollfd* pOut);
