// The "EvenThread-Callback" mode's notifications: marked by the network
// event thread when a board has points, handled on the application's
// thread, where the delivery goes into the records before the callback.
#include "delivery/NotifiedDelivery.h"

#include "base/Trace.h"
#include "delivery/NotificationSink.h"
#include "delivery/PolledDelivery.h"
#include "link/CRavixSocket.h"
#include "scan/ScanFlags.h"

namespace {

// A delivery had to be split because more than MAX_DATA_POINTS were held
// (driver-wide, application's thread only; it selects trace texts).
bool g_bDeliverySplit = false;

}  // namespace

void CNotifiedDelivery::ClearMarks()
{
    m_bThreadPosted = false;
    m_bMsgPending = false;
}

bool CNotifiedDelivery::MarkScanNotify()
{
    if (!m_Board.m_bCallbackMode.load() || m_bMsgPending.load()) return false;
    m_bMsgPending = true;
    m_bPendingMsgs.fetch_add(1);
    m_bThreadPosted = true;
    return true;
}

void CNotifiedDelivery::UndoScanNotify()
{
    // No sink, or its queue is full: the next read tries again.
    m_bPendingMsgs.fetch_sub(1);
    m_bMsgPending = false;
}

bool CNotifiedDelivery::OnCallbackMessage()
{
    SSCAN_OBJ& obj = *m_Board.m_pScanObj;
    if (IsScanStopped(obj)) return false;
    const uint32_t ulIndex = static_cast<uint32_t>(obj.lBoardIndex);
    if (!m_Board.m_hDataLock.Lock(DATA_LOCK_TIMEOUT_MS)) {
        PostScanNotification(ulIndex);
        TraceLevel(0, "[%s] FAILED TO ENTER CRITICAL SECTION FROM MAIN THREAD. REPOSTING THE MESSAGE", m_Board.IP());
        return false;
    }
    if (m_bPendingMsgs.load() > 0) m_bPendingMsgs.fetch_sub(1);
    if (m_bPendingMsgs.load() != 0) TraceLevel(0, "[%s] ERROR MORE MESSAGES THEN THERE NEEDS TO BE ????", m_Board.IP());
    if (!m_bMsgPending.load()) TraceLevel(0, "[%s] MESSAGE NOT PENDING ? IN UPDATE STRUCUTRES", m_Board.IP());

    const bool bSingle = obj.bScanType == SINGLE_CHANNEL_SCAN;
    uint32_t ulHeld = 0;
    bool bDelivered = false;
    if (!m_Polled.ReadScanData(&ulHeld)) {
        TraceLevel(0, "[%s] GET NUMBER OF POINTS IN CB FAILED", m_Board.IP());
    } else if (ulHeld == 0) {
        if (m_bThreadPosted) TraceLevel(0, "[%s] THREAD POSTED THE DUD MESSAGE", m_Board.IP());
        TraceLevel(0, "[%s] NO POINTS IN CB ? BUT CB LEN %d ", m_Board.IP(), static_cast<int>(m_Board.m_Scan.Ring().TotalDataPoints()));
        // Someone else took the points: with no other message on its way,
        // let the thread post again, or the callbacks would stop for good.
        if (m_bPendingMsgs.load() == 0) m_bMsgPending = false;
    } else {
        uint32_t ulWanted = ulHeld;
        if (!m_Polled.ReadScanData(&ulWanted)) {
            if (bSingle) {
                TraceLevel(0, "[%s] CANNOT READ %d POINTS FROM CB", m_Board.IP(), static_cast<int>(ulHeld));
            } else {
                m_bMsgPending = false;
                TraceLevel(0, "[%s] %d POINTS DON'T MAKE A COMPLETE SCAN. REENABLED NETWORK THREAD TO POST MESSAGES",
                           m_Board.IP(), static_cast<int>(ulHeld));
            }
        } else {
            bDelivered = true;
        }
    }
    if (!bDelivered) {
        TraceLevel(0, "[%s] MSG TO CALL CALLBACK WHEN NO SCAN/INCOMPLETE SCAN ?", m_Board.IP());
        if (!m_Board.m_hDataLock.Unlock()) TraceLevel(0, "[%s] FAILED TO RELEASE CRITICAL SECTION FROM NETWORK", m_Board.IP());
        return false;
    }

    const uint32_t ulPassed = obj.ulRecvDataPoints;
    const int nRemaining = static_cast<int>(m_Board.m_Scan.Ring().TotalDataPoints());
    if (ulPassed == ulHeld) {
        m_bMsgPending = false;
        if (g_bDeliverySplit) {
            if (m_bThreadPosted) TraceLevel(2, "[%s] THREAD POSTED THE MESSAGE", m_Board.IP());
            TraceLevel(2, "[%s] BACK UNDER 255, SCAN POINTS PASSED %d. REMAINING POINTS %d", m_Board.IP(),
                       static_cast<int>(ulPassed), nRemaining);
            g_bDeliverySplit = false;
        }
    } else {
        // More was held than one delivery carries: the rest goes by a chain
        // of messages of our own, without the thread posting in between.
        if (m_bThreadPosted) TraceLevel(2, "[%s] THREAD POSTED THE MESSAGE", m_Board.IP());
        TraceLevel(2, "[%s] HAS %d SCAN POINTS AVAILABLE, OF THAT %d IS BEING PASSED TO APPLICATION. POINTS REMAINING %d",
                   m_Board.IP(), static_cast<int>(ulHeld), static_cast<int>(ulPassed), nRemaining);
        m_bPendingMsgs.fetch_add(1);
        m_bThreadPosted = false;
        if (!PostScanNotification(ulIndex)) {
            // The chain broke (queue full): hand the posting back to the thread.
            m_bPendingMsgs.fetch_sub(1);
            m_bMsgPending = false;
        }
        g_bDeliverySplit = true;
    }
    obj.bNewData = 1;
    if (!m_Board.m_hDataLock.Unlock()) TraceLevel(0, "[%s] FAILED TO RELEASE CRITICAL SECTION FROM MAIN THREAD", m_Board.IP());
    return true;
}
