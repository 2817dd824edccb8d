// A board's delivery in the event-thread modes ("EventThread-Timer" and
// "EvenThread-Callback"): the network event thread's reads into the ring,
// the lone stop token, the ring's not-full event and the board's place on
// the thread's wait list.
//
// Threads: the event thread reads under the board's reader lock. The
// application's thread makes and drops the not-full event with the socket,
// and sets m_bEventsInWaitList before it hands a change of the wait list
// to the thread through the handshake, which the thread answers after it
// read the flag.
#pragma once

#include "platform/Event.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class CRavixSocket;

class CEventThreadDelivery {
public:
    explicit CEventThreadDelivery(CRavixSocket& board) : m_Board(board) {}

    // What one read of the network event thread found.
    struct SEventRead {
        int nResult = 0;          // 0, 1 or 2 as ReadDataPointsFromNetwork
        bool bGone = false;       // socket closed by the driver or ended by the board: waiting on it would spin
        bool bTokenHeld = false;  // a lone stop token is pending
        uint32_t ulBytes = 0;     // bytes taken from the socket
        uint32_t ulSincePreviousMs = 0;  // since the board's previous read
    };

    // --- the application's thread ---
    bool MakeNotFullEvent();
    void DropNotFullEvent() { hCircBuffNotFullEvent.reset(); }
    void SetListed(bool bListed) { m_bEventsInWaitList = bListed; }
    // Off the list from now on; true when the board was on it.
    bool TakeListed() { return m_bEventsInWaitList.exchange(false); }
    // A consumer made room in a full ring: the reader is woken by the event.
    void WakeReader();

    // --- the event thread ---
    bool Listed() const { return m_bEventsInWaitList.load(); }
    // The descriptors the event thread waits on, taken under the reader
    // lock; false when the board has no scan to wait for. *pbTokenHeld: a
    // lone stop token is already pending.
    bool WaitDescriptors(int* phSocket, int* phNotFull, char* pszIP, std::size_t nIPSize, bool* pbTokenHeld);
    // The read after the socket became readable (or, with bResume, after the
    // ring's not-full event: the event is reset first), with the tick of
    // the thread's wake-up. Under the reader lock.
    void EventReadPoints(bool bResume, uint32_t dwNow, SEventRead* pRead);
    int EventReadPoints(bool bResume, bool* pbGone);
    // A lone stop token quiet for more than 2000 ms ends the scan.
    // *pbTokenHeld: a lone token is still pending (not yet quiet long enough).
    bool CheckStopToken(uint32_t dwNow, bool* pbTokenHeld);
    bool CheckStopToken();

private:
    CRavixSocket& m_Board;
    std::unique_ptr<plat::CEvent> hCircBuffNotFullEvent;
    std::atomic<bool> m_bEventsInWaitList{false};
};
