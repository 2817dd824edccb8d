// What the event thread waits on for one listed board: its socket only while
// the socket can be read, its ring's not-full event while the board is
// there at all. Besides them the thread waits on the list-change event.
#pragma once

#include "platform/WaitForAny.h"

// Boards one wait can take within the platform's limit: 1 + 2 per board.
constexpr int MaxListedBoards(int nWaitMax) { return nWaitMax < 1 ? 0 : (nWaitMax - 1) / 2; }
constexpr int MAX_LISTED_BOARDS = MaxListedBoards(plat::WAIT_MAX_OBJECTS);

struct SWaitSlot {
    bool bGone = false;        // socket closed or ended: nothing of it may wake the thread
    bool bBufferFull = false;  // ring full: the socket waits for the not-full event
    bool bStopped = false;     // the scan ended: later bytes wake nobody
};

inline bool SocketWaits(const SWaitSlot& s) { return !s.bGone && !s.bBufferFull && !s.bStopped; }
inline bool NotFullWaits(const SWaitSlot& s) { return !s.bGone; }
