// A board's delivery in the "Callback" mode: the 50 ms timer of the
// application's thread reads the socket itself, decodes what it read and
// calls the callback.
//
// Threads: the application's thread alone: the timer that reads, and the
// scan start and stop that switch the callbacks and set the stop deadline.
// The reads take the board's reader lock, since a close may come between
// two of them.
#pragma once

#include "link/BoardLink.h"

#include <atomic>
#include <cstdint>

class CRavixSocket;

class CCallbackDelivery {
public:
    explicit CCallbackDelivery(CRavixSocket& board) : m_Board(board) {}

    void StartCallbacks() { m_bDeliverToCallback = true; }
    void StopCallbacks() { m_bDeliverToCallback = false; }
    void SetStopDeadline(uint32_t dwDeadline) { m_dwStopDeadline = dwDeadline; }

    // The read, straight from the socket, with the callback. False when the
    // board has no scan being read (stopped, or its connection closed), so
    // the timer need not come back for it.
    bool SingleThreadCallback();

private:
    CRavixSocket& m_Board;
    std::atomic<bool> m_bDeliverToCallback{false};
    uint32_t m_dwStopDeadline = 0;
    uint8_t m_RecvBuff[RECV_BUFF_SIZE] = {};
};
