// A board's delivery in the "EvenThread-Callback" mode: the network event
// thread reads into the ring (CEventThreadDelivery) and posts a scan
// notification; the application's thread handles it with a delivery from
// the ring into the records, and the callback.
//
// Threads: the marks pass between the two under the board's data lock: the
// event thread marks a notification as posted (MarkScanNotify), or takes
// the marks back when the post failed; the application's thread clears them
// when it delivered, and at a scan start before the board joins the wait
// list.
#pragma once

#include <atomic>
#include <cstdint>

class CPolledDelivery;
class CRavixSocket;

class CNotifiedDelivery {
public:
    CNotifiedDelivery(CRavixSocket& board, CPolledDelivery& polled) : m_Board(board), m_Polled(polled) {}

    // --- the application's thread ---
    // A scan starts: no notification is on its way.
    void ClearMarks();
    // The notification's handling: true when a delivery is in the records
    // and the callback is due.
    bool OnCallbackMessage();

    // --- the event thread ---
    // The notification for a board that has points: true when one is due
    // (callback flavour, none on its way), with the marks of a posted
    // notification already set; the caller holds the data lock and posts
    // it. UndoScanNotify takes the marks back when the post failed.
    bool MarkScanNotify();
    void UndoScanNotify();

private:
    CRavixSocket& m_Board;
    CPolledDelivery& m_Polled;
    std::atomic<uint8_t> m_bPendingMsgs{0};
    std::atomic<bool> m_bMsgPending{false};
    std::atomic<bool> m_bThreadPosted{false};
};
