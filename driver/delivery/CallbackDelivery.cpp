// The two callback deliveries on the application's thread: the scan
// notification of the event-thread callback mode, and the "Callback" mode's
// own read of the socket on the 50 ms timer. The callback itself is always
// called with no driver lock held.
#include "link/CRavixSocket.h"

#include "base/Trace.h"
#include "delivery/DeliveryMath.h"
#include "delivery/NotificationSink.h"
#include "platform/Clock.h"
#include "scan/ScanDecoder.h"
#include "scan/ScanFlags.h"

#include <algorithm>

namespace {

// A delivery had to be split because more than MAX_DATA_POINTS were held
// (driver-wide, application's thread only; it selects trace texts).
bool g_bDeliverySplit = false;

// Reads exactly nLen bytes that the socket reported readable.
bool ReceiveAll(plat::CAsyncSocket& socket, uint8_t* pBuf, long nLen)
{
    long nGot = 0;
    while (nGot < nLen) {
        const long lRead = socket.Receive(pBuf + nGot, static_cast<std::size_t>(nLen - nGot));
        if (lRead <= 0) return false;
        nGot += lRead;
    }
    return true;
}

}  // namespace

bool CRavixSocket::OnCallbackMessage()
{
    SSCAN_OBJ& obj = *m_pScanObj;
    if (IsScanStopped(obj)) return false;
    const uint32_t ulIndex = static_cast<uint32_t>(obj.lBoardIndex);
    if (!m_hDataLock.Lock(DATA_LOCK_TIMEOUT_MS)) {
        PostScanNotification(ulIndex);
        TraceLevel(0, "[%s] FAILED TO ENTER CRITICAL SECTION FROM MAIN THREAD. REPOSTING THE MESSAGE", IP());
        return false;
    }
    if (m_bPendingMsgs.load() > 0) m_bPendingMsgs.fetch_sub(1);
    if (m_bPendingMsgs.load() != 0) TraceLevel(0, "[%s] ERROR MORE MESSAGES THEN THERE NEEDS TO BE ????", IP());
    if (!m_bMsgPending.load()) TraceLevel(0, "[%s] MESSAGE NOT PENDING ? IN UPDATE STRUCUTRES", IP());

    const bool bSingle = obj.bScanType == SINGLE_CHANNEL_SCAN;
    uint32_t ulHeld = 0;
    bool bDelivered = false;
    if (!ReadScanData(&ulHeld)) {
        TraceLevel(0, "[%s] GET NUMBER OF POINTS IN CB FAILED", IP());
    } else if (ulHeld == 0) {
        if (m_bThreadPosted) TraceLevel(0, "[%s] THREAD POSTED THE DUD MESSAGE", IP());
        TraceLevel(0, "[%s] NO POINTS IN CB ? BUT CB LEN %d ", IP(), static_cast<int>(m_Scan.Ring().TotalDataPoints()));
        // Someone else took the points: with no other message on its way,
        // let the thread post again, or the callbacks would stop for good.
        if (m_bPendingMsgs.load() == 0) m_bMsgPending = false;
    } else {
        uint32_t ulWanted = ulHeld;
        if (!ReadScanData(&ulWanted)) {
            if (bSingle) {
                TraceLevel(0, "[%s] CANNOT READ %d POINTS FROM CB", IP(), static_cast<int>(ulHeld));
            } else {
                m_bMsgPending = false;
                TraceLevel(0, "[%s] %d POINTS DON'T MAKE A COMPLETE SCAN. REENABLED NETWORK THREAD TO POST MESSAGES",
                           IP(), static_cast<int>(ulHeld));
            }
        } else {
            bDelivered = true;
        }
    }
    if (!bDelivered) {
        TraceLevel(0, "[%s] MSG TO CALL CALLBACK WHEN NO SCAN/INCOMPLETE SCAN ?", IP());
        if (!m_hDataLock.Unlock()) TraceLevel(0, "[%s] FAILED TO RELEASE CRITICAL SECTION FROM NETWORK", IP());
        return false;
    }

    const uint32_t ulPassed = obj.ulRecvDataPoints;
    const int nRemaining = static_cast<int>(m_Scan.Ring().TotalDataPoints());
    if (ulPassed == ulHeld) {
        m_bMsgPending = false;
        if (g_bDeliverySplit) {
            if (m_bThreadPosted) TraceLevel(2, "[%s] THREAD POSTED THE MESSAGE", IP());
            TraceLevel(2, "[%s] BACK UNDER 255, SCAN POINTS PASSED %d. REMAINING POINTS %d", IP(),
                       static_cast<int>(ulPassed), nRemaining);
            g_bDeliverySplit = false;
        }
    } else {
        // More was held than one delivery carries: the rest goes by a chain
        // of messages of our own, without the thread posting in between.
        if (m_bThreadPosted) TraceLevel(2, "[%s] THREAD POSTED THE MESSAGE", IP());
        TraceLevel(2, "[%s] HAS %d SCAN POINTS AVAILABLE, OF THAT %d IS BEING PASSED TO APPLICATION. POINTS REMAINING %d",
                   IP(), static_cast<int>(ulHeld), static_cast<int>(ulPassed), nRemaining);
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
    if (!m_hDataLock.Unlock()) TraceLevel(0, "[%s] FAILED TO RELEASE CRITICAL SECTION FROM MAIN THREAD", IP());
    return true;
}

bool CRavixSocket::SingleThreadCallback()
{
    SSCAN_OBJ& obj = *m_pScanObj;
    if (m_Scan.PacketSize() == 0) {
        TraceWrite("SingleThreadCallback()-> m_Scan.PacketSize() is 0 ???");
        return false;
    }
    if (IsScanStopped(obj)) {
        TraceWrite("Scan Stopped, still  got bytes, so return");
        return false;
    }
    const bool bSingle = obj.bScanType == SINGLE_CHANNEL_SCAN;
    uint32_t ulBytes = 0;
    {
        std::lock_guard<std::mutex> lock(m_ReaderLock);
        if (!m_bReaderActive || !m_Link.IsOpen()) return false;
        const long lReadable = m_Link.BytesReadable();
        if (lReadable < 0) {
            TraceLevel(1, "IOCtl() Failed....error code %d", plat::CAsyncSocket::LastError());
            return true;
        }
        const uint32_t ulPoints = CallbackPointsToRead(lReadable, bSingle, obj.bSelChanOrNumOfChan);
        if (ulPoints == 0) {
            // After the stop: the points the board still held, then the token.
            const bool bPastDeadline = static_cast<int32_t>(plat::TickCount() - m_dwStopDeadline) >= 0;
            if (!EndScanIssued || !bPastDeadline || lReadable % POINT_BYTES != 1) return true;
            const long lTake = std::min<long>(lReadable, RECV_BUFF_SIZE);
            if (!ReceiveAll(m_Link, m_CallbackReadBuff, lTake)) {
                TraceLevel(0, "OnReceive() -> CAsyncSocket::Receive Failed >> %d", plat::CAsyncSocket::LastError());
                return true;
            }
            if (m_CallbackReadBuff[lTake - 1] == STOP_SCAN) SetScanStopped(obj, true);
            return true;
        }
        ulBytes = ulPoints * POINT_BYTES;
        if (!ReceiveAll(m_Link, m_CallbackReadBuff, ulBytes)) {
            TraceLevel(0, "SingleThreadCallbacl() -> CAsyncSocket::Receive() Failed >> %d", plat::CAsyncSocket::LastError());
            return true;
        }
    }
    if (EndScanIssued) TraceLevel(0, "Bytes got after end scan %u", ulBytes);
    ProcessRcvdScanData(obj, *m_pScanVoltsBuff, m_Scan.Stats(), m_CallbackReadBuff, ulBytes);
    if (!m_bDeliverToCallback) {
        TraceWrite("Recving data after EndScan_timeout");
        return true;
    }
    void (*pfnCallback)() = m_pfnCallback;
    if (!pfnCallback) return true;
    obj.bNewData = 1;
    // The callback may call any export, Pub_Exit too: nothing of this board
    // is touched after it.
    pfnCallback();
    return true;
}
