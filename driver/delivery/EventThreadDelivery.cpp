// The event-thread modes' delivery of one board: the thread's reads into
// the ring, the stop token and the ring's not-full event. Every touch of the
// socket or the not-full event by the thread happens under the board's reader lock with the reader still active, so a
// board being closed on the application's thread is never read.
#include "delivery/EventThreadDelivery.h"

#include "base/Trace.h"
#include "link/CRavixSocket.h"
#include "link/SocketByteSource.h"
#include "platform/Clock.h"
#include "scan/ScanFlags.h"

#include <cstdio>
#include <memory>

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

void CEventThreadDelivery::WakeReader()
{
    if (!hCircBuffNotFullEvent || !hCircBuffNotFullEvent->Set()) {
        TraceLevel(1, "ReadScanData(): ERROR FAILED TO SET BUFFER NOT FULL EVENT. Error code = %d",
                   plat::CAsyncSocket::LastError());
    }
}
