// The network event thread's work on one board: reading points into the
// ring, the stop token, and the notification of the event-thread callback
// mode. Every touch of the socket or the not-full event happens under
// m_ReaderLock with the reader still active, so a board being closed on
// the application's thread is never read.
#include "link/CRavixSocket.h"

#include "delivery/Timers.h"
#include "link/SocketByteSource.h"
#include "platform/Clock.h"
#include "scan/ScanFlags.h"

#include <cstdio>

bool CRavixSocket::WaitDescriptors(int* phSocket, int* phNotFull, char* pszIP, std::size_t nIPSize)
{
    std::lock_guard<std::mutex> lock(m_ReaderLock);
    if (!m_bReaderActive || !IsOpen() || !HasRecords() || !hCircBuffNotFullEvent) return false;
    if (IsScanStopped(*m_pScanObj)) return false;
    *phSocket = Handle();
    *phNotFull = hCircBuffNotFullEvent->Fd();
    std::snprintf(pszIP, nIPSize, "%s", m_strIP.c_str());
    return true;
}

int CRavixSocket::EventReadPoints(bool bResume, bool* pbGone)
{
    std::lock_guard<std::mutex> lock(m_ReaderLock);
    if (!m_bReaderActive || !IsOpen() || !HasRecords()) {
        *pbGone = true;
        return 0;
    }
    if (bResume) {
        // The event is reset before the read, so room made during the read
        // wakes the thread again.
        if (hCircBuffNotFullEvent) hCircBuffNotFullEvent->Reset();
        m_bBufferFull.store(false, std::memory_order_release);
    }
    if (IsScanStopped(*m_pScanObj)) return 0;
    CSocketByteSource source(*this);
    const int nResult = m_PointReader.ReadDataPointsFromNetwork(source, m_CircBuff, plat::TickCount(), m_strIP.c_str());
    if (nResult == 2) m_bBufferFull.store(true, std::memory_order_release);
    if (m_PointReader.PeerClosed()) *pbGone = true;
    return nResult;
}

bool CRavixSocket::CheckStopToken()
{
    std::lock_guard<std::mutex> lock(m_ReaderLock);
    if (!m_bReaderActive || !HasRecords()) return false;
    SSCAN_OBJ& obj = *m_pScanObj;
    if (IsScanStopped(obj)) return false;
    if (!m_PointReader.StopTokenPending(plat::TickCount())) return false;
    // The command flag was raised by the stop call; it is cleared only when
    // that call is seen, which also orders the two writes.
    if (EndScanIssued.load(std::memory_order_acquire)) Prev_Command_Failed = false;
    SetScanStopped(obj, true);
    return true;
}

void CRavixSocket::PostScanNotify(uint32_t ulIndex)
{
    if (!m_bCallbackMode.load() || m_bMsgPending.load()) return;
    m_bMsgPending = true;
    m_bPendingMsgs.fetch_add(1);
    m_bThreadPosted = true;
    if (!PostScanNotification(ulIndex)) {
        // No sink, or its queue is full: the next read tries again.
        m_bPendingMsgs.fetch_sub(1);
        m_bMsgPending = false;
    }
}
