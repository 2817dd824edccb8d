// The event-thread modes' delivery of one board: the thread's reads into
// the ring, the stop token, the notification of the callback flavour and its
// handling on the application's thread, the wait list and the not-full
// event. Every touch of the socket or the not-full event by the thread
// happens under the board's reader lock with the reader still active, so a
// board being closed on the application's thread is never read.
#include "delivery/EventThreadDelivery.h"

#include "base/Trace.h"
#include "delivery/BoardDeliveries.h"
#include "delivery/EventThread.h"
#include "delivery/NotificationSink.h"
#include "link/CRavixSocket.h"
#include "link/SocketByteSource.h"
#include "platform/Clock.h"
#include "scan/ScanFlags.h"

#include <cstdio>
#include <memory>

namespace {

// A delivery had to be split because more than MAX_DATA_POINTS were held
// (driver-wide, application's thread only; it selects trace texts).
bool g_bDeliverySplit = false;

}  // namespace

bool CEventThreadDelivery::WaitDescriptors(int* phSocket, int* phNotFull, char* pszIP, std::size_t nIPSize,
                                   bool* pbTokenHeld)
{
    std::lock_guard<std::mutex> lock(m_Board.m_ReaderLock);
    if (!m_Board.m_bReaderActive || !m_Board.m_Link.IsOpen() || !m_Board.HasRecords() || !hCircBuffNotFullEvent) return false;
    if (IsScanStopped(*m_Board.m_pScanObj)) return false;
    *phSocket = m_Board.m_Link.Handle();
    *phNotFull = hCircBuffNotFullEvent->Fd();
    *pbTokenHeld = m_Board.m_Scan.PointReader().TokenHeld();
    std::snprintf(pszIP, nIPSize, "%s", m_Board.IP());
    return true;
}

void CEventThreadDelivery::EventReadPoints(bool bResume, uint32_t dwNow, SEventRead* pRead)
{
    *pRead = SEventRead{};
    std::lock_guard<std::mutex> lock(m_Board.m_ReaderLock);
    if (!m_Board.m_bReaderActive || !m_Board.m_Link.IsOpen() || !m_Board.HasRecords()) {
        pRead->bGone = true;
        return;
    }
    if (bResume) {
        // The event is reset before the read, so room made during the read
        // wakes the thread again.
        if (hCircBuffNotFullEvent) hCircBuffNotFullEvent->Reset();
        m_Board.m_Scan.SetBufferFull(false);
    }
    if (!IsScanStopped(*m_Board.m_pScanObj)) {
        CSocketByteSource source(m_Board.m_Link);
        pRead->ulSincePreviousMs = dwNow - m_Board.m_Scan.PointReader().m_dwLastRead;
        pRead->nResult = m_Board.m_Scan.PointReader().ReadDataPointsFromNetwork(source, m_Board.m_Scan.Ring(), dwNow, m_Board.IP());
        pRead->ulBytes = m_Board.m_Scan.PointReader().BytesTaken();
        if (pRead->nResult == 2) m_Board.m_Scan.SetBufferFull(true);
        if (m_Board.m_Scan.PointReader().PeerClosed()) pRead->bGone = true;
    }
    pRead->bTokenHeld = m_Board.m_Scan.PointReader().TokenHeld();
}

int CEventThreadDelivery::EventReadPoints(bool bResume, bool* pbGone)
{
    SEventRead read;
    EventReadPoints(bResume, plat::TickCount(), &read);
    *pbGone = read.bGone;
    return read.nResult;
}

bool CEventThreadDelivery::CheckStopToken(uint32_t dwNow, bool* pbTokenHeld)
{
    *pbTokenHeld = false;
    std::lock_guard<std::mutex> lock(m_Board.m_ReaderLock);
    if (!m_Board.m_bReaderActive || !m_Board.HasRecords()) return false;
    SSCAN_OBJ& obj = *m_Board.m_pScanObj;
    if (IsScanStopped(obj)) return false;
    if (!m_Board.m_Scan.PointReader().StopTokenPending(dwNow)) {
        *pbTokenHeld = m_Board.m_Scan.PointReader().TokenHeld();
        return false;
    }
    // The command flag was raised by the stop call; it is cleared only when
    // that call is seen, which also orders the two writes.
    if (m_Board.EndScanIssued.load(std::memory_order_acquire)) m_Board.m_Link.SetCommandFailed(false);
    SetScanStopped(obj, true);
    return true;
}

bool CEventThreadDelivery::CheckStopToken()
{
    bool bTokenHeld = false;
    return CheckStopToken(plat::TickCount(), &bTokenHeld);
}

bool CEventThreadDelivery::MarkScanNotify()
{
    if (!m_Board.m_bCallbackMode.load() || m_bMsgPending.load()) return false;
    m_bMsgPending = true;
    m_bPendingMsgs.fetch_add(1);
    m_bThreadPosted = true;
    return true;
}

void CEventThreadDelivery::UndoScanNotify()
{
    // No sink, or its queue is full: the next read tries again.
    m_bPendingMsgs.fetch_sub(1);
    m_bMsgPending = false;
}

bool CEventThreadDelivery::OnCallbackMessage()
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
    if (!Deliveries(m_Board).Polled().ReadScanData(&ulHeld)) {
        TraceLevel(0, "[%s] GET NUMBER OF POINTS IN CB FAILED", m_Board.IP());
    } else if (ulHeld == 0) {
        if (m_bThreadPosted) TraceLevel(0, "[%s] THREAD POSTED THE DUD MESSAGE", m_Board.IP());
        TraceLevel(0, "[%s] NO POINTS IN CB ? BUT CB LEN %d ", m_Board.IP(), static_cast<int>(m_Board.m_Scan.Ring().TotalDataPoints()));
        // Someone else took the points: with no other message on its way,
        // let the thread post again, or the callbacks would stop for good.
        if (m_bPendingMsgs.load() == 0) m_bMsgPending = false;
    } else {
        uint32_t ulWanted = ulHeld;
        if (!Deliveries(m_Board).Polled().ReadScanData(&ulWanted)) {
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


bool CEventThreadDelivery::MakeNotFullEvent()
{
    auto pNotFull = std::make_unique<plat::CEvent>();
    if (!pNotFull->IsValid()) {
        TraceLevel(1, "CreateEvent() FAILED [Circ Buffer Not FULL], code = %d", plat::CAsyncSocket::LastError());
        return false;
    }
    hCircBuffNotFullEvent = std::move(pNotFull);
    return true;
}

bool CEventThreadDelivery::JoinWaitList()
{
    m_bThreadPosted = false;
    m_bMsgPending = false;
    m_bEventsInWaitList = true;
    if (Thread_ChangeEventsToWait()) return true;
    m_bEventsInWaitList = false;
    return false;
}

bool CEventThreadDelivery::LeaveWaitList(bool bAlways)
{
    if (!m_bEventsInWaitList.exchange(false) && !bAlways) return true;
    return Thread_ChangeEventsToWait();
}

void CEventThreadDelivery::WakeReader()
{
    if (!hCircBuffNotFullEvent || !hCircBuffNotFullEvent->Set()) {
        TraceLevel(1, "ReadScanData(): ERROR FAILED TO SET BUFFER NOT FULL EVENT. Error code = %d",
                   plat::CAsyncSocket::LastError());
    }
}
