// A board's delivery in the event-thread modes ("EventThread-Timer" and
// "EvenThread-Callback"): the network event thread's reads into the ring,
// the lone stop token, the ring's not-full event, the board's place on the
// thread's wait list, and the notifications of the callback flavour.
//
// Threads: the event thread reads under the board's reader lock, and posts
// notifications under its data lock. The application's thread joins and
// leaves the wait list (the flag m_bEventsInWaitList, then the handshake
// that hands the change to the thread), makes and drops the not-full event
// with the socket under the reader lock, and handles the notifications
// under the data lock. m_bPendingMsgs, m_bMsgPending and m_bThreadPosted
// pass between the two under the data lock: the thread marks a notification
// as posted, the application's thread clears the marks when it delivered.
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
    bool JoinWaitList();
    bool LeaveWaitList(bool bAlways);
    // A consumer made room in a full ring: the reader is woken by the event.
    void WakeReader();
    // The notification's handling on the application's thread: true when
    // a delivery is in the records and the callback is due.
    bool OnCallbackMessage();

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
    // The notification for a board that has points: true when one is due
    // (callback flavour, none on its way), with the marks of a posted
    // notification already set; the caller holds the data lock and posts
    // it. UndoScanNotify takes the marks back when the post failed.
    bool MarkScanNotify();
    void UndoScanNotify();

private:
    CRavixSocket& m_Board;
    std::unique_ptr<plat::CEvent> hCircBuffNotFullEvent;
    std::atomic<bool> m_bEventsInWaitList{false};
    std::atomic<uint8_t> m_bPendingMsgs{0};
    std::atomic<bool> m_bMsgPending{false};
    std::atomic<bool> m_bThreadPosted{false};
};
