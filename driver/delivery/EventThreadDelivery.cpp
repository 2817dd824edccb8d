// The network event thread's work on one board: reading points into the
// ring, the stop token, and the notification of the event-thread callback
// mode. Every touch of the socket or the not-full event happens under
// m_ReaderLock with the reader still active, so a board being closed on
// the application's thread is never read.
#include "link/CRavixSocket.h"

#include "link/SocketByteSource.h"
#include "platform/Clock.h"
#include "scan/ScanFlags.h"

#include <cstdio>

bool CRavixSocket::WaitDescriptors(int* phSocket, int* phNotFull, char* pszIP, std::size_t nIPSize,
                                   bool* pbTokenHeld)
{
    std::lock_guard<std::mutex> lock(m_ReaderLock);
    if (!m_bReaderActive || !m_Link.IsOpen() || !HasRecords() || !hCircBuffNotFullEvent) return false;
    if (IsScanStopped(*m_pScanObj)) return false;
    *phSocket = m_Link.Handle();
    *phNotFull = hCircBuffNotFullEvent->Fd();
    *pbTokenHeld = m_Scan.PointReader().TokenHeld();
    std::snprintf(pszIP, nIPSize, "%s", IP());
    return true;
}

void CRavixSocket::EventReadPoints(bool bResume, uint32_t dwNow, SEventRead* pRead)
{
    *pRead = SEventRead{};
    std::lock_guard<std::mutex> lock(m_ReaderLock);
    if (!m_bReaderActive || !m_Link.IsOpen() || !HasRecords()) {
        pRead->bGone = true;
        return;
    }
    if (bResume) {
        // The event is reset before the read, so room made during the read
        // wakes the thread again.
        if (hCircBuffNotFullEvent) hCircBuffNotFullEvent->Reset();
        m_Scan.SetBufferFull(false);
    }
    if (!IsScanStopped(*m_pScanObj)) {
        CSocketByteSource source(m_Link);
        pRead->ulSincePreviousMs = dwNow - m_Scan.PointReader().m_dwLastRead;
        pRead->nResult = m_Scan.PointReader().ReadDataPointsFromNetwork(source, m_Scan.Ring(), dwNow, IP());
        pRead->ulBytes = m_Scan.PointReader().BytesTaken();
        if (pRead->nResult == 2) m_Scan.SetBufferFull(true);
        if (m_Scan.PointReader().PeerClosed()) pRead->bGone = true;
    }
    pRead->bTokenHeld = m_Scan.PointReader().TokenHeld();
}

int CRavixSocket::EventReadPoints(bool bResume, bool* pbGone)
{
    SEventRead read;
    EventReadPoints(bResume, plat::TickCount(), &read);
    *pbGone = read.bGone;
    return read.nResult;
}

bool CRavixSocket::CheckStopToken(uint32_t dwNow, bool* pbTokenHeld)
{
    *pbTokenHeld = false;
    std::lock_guard<std::mutex> lock(m_ReaderLock);
    if (!m_bReaderActive || !HasRecords()) return false;
    SSCAN_OBJ& obj = *m_pScanObj;
    if (IsScanStopped(obj)) return false;
    if (!m_Scan.PointReader().StopTokenPending(dwNow)) {
        *pbTokenHeld = m_Scan.PointReader().TokenHeld();
        return false;
    }
    // The command flag was raised by the stop call; it is cleared only when
    // that call is seen, which also orders the two writes.
    if (EndScanIssued.load(std::memory_order_acquire)) m_Link.SetCommandFailed(false);
    SetScanStopped(obj, true);
    return true;
}

bool CRavixSocket::CheckStopToken()
{
    bool bTokenHeld = false;
    return CheckStopToken(plat::TickCount(), &bTokenHeld);
}

bool CRavixSocket::MarkScanNotify()
{
    if (!m_bCallbackMode.load() || m_bMsgPending.load()) return false;
    m_bMsgPending = true;
    m_bPendingMsgs.fetch_add(1);
    m_bThreadPosted = true;
    return true;
}

void CRavixSocket::UndoScanNotify()
{
    // No sink, or its queue is full: the next read tries again.
    m_bPendingMsgs.fetch_sub(1);
    m_bMsgPending = false;
}
