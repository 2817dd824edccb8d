// Handing scan points to the application on its request: whole scans of at
// most MAX_DATA_POINTS points from the ring, decoded into the records.
#include "delivery/PolledDelivery.h"

#include "delivery/EventThreadDelivery.h"
#include "link/CRavixSocket.h"

#include "base/Trace.h"
#include "link/SocketByteSource.h"
#include "platform/Clock.h"
#include "scan/ScanFlags.h"

#include <algorithm>

namespace {

constexpr int PACKETS_PER_VISIT = 64;

}  // namespace

bool CPolledDelivery::ReadScanData(uint32_t* pulCount)
{
    SSCAN_OBJ& obj = *m_Board.m_pScanObj;
    if (TraceOn(3)) TraceLevel(3, "Delivering up to %d points from the ring", static_cast<int>(*pulCount));
    const uint32_t ulHeld = m_Board.m_Scan.Ring().TotalDataPoints();
    const uint32_t ulPerScan = obj.bSelChanOrNumOfChan;
    const bool bSingle = obj.bScanType == SINGLE_CHANNEL_SCAN;
    if (!bSingle && ulPerScan == 0) {
        TraceLevel(1, "DIVIDE BY 0 AVOIDED IN ReadScanData(). bSelChanOrNumOfChan == 0");
        return false;
    }
    if (ulHeld > MAX_DATA_POINTS && TraceOn(3)) TraceLevel(3, "\n TRACE------- DATA IN THE DLL > MAX_DATA_POINTS");
    if (*pulCount == 0) {
        *pulCount = ulHeld;
        return true;
    }
    if (ulHeld == 0) return false;
    if (m_Board.m_Scan.PacketSize() == 0) {
        TraceLevel(1, "In ReadScanData - PKG size is 0");
        return false;
    }

    uint32_t ulPoints = 0;
    if (bSingle) {
        ulPoints = std::min<uint32_t>(*pulCount, MAX_DATA_POINTS);
        if (ulPoints > ulHeld) ulPoints = ulHeld;
    } else {
        ulPoints = ulPerScan * (*pulCount / ulPerScan);
        if (ulPoints == 0) return false;
        if (ulPoints > MAX_DATA_POINTS) ulPoints = m_Board.m_Scan.PacketSize() * (MAX_DATA_POINTS / m_Board.m_Scan.PacketSize());
        if (ulPoints > ulHeld) ulPoints = ulPerScan * (ulHeld / ulPerScan);
        if (ulPoints == 0) return false;
    }

    if (!m_Board.m_Scan.DeliverFromRing(&ulPoints, obj, *m_Board.m_pScanVoltsBuff)) {
        TraceLevel(1, "\n TRACE----- APP CALLS FOR DATA POINTS WHEN THERE ARE NONE ???? ");
        return false;
    }
    AckBufferFull();
    return true;
}

bool CPolledDelivery::Get_ScanData()
{
    TraceLevel(1, "Delivering one packet from the ring");
    SSCAN_OBJ& obj = *m_Board.m_pScanObj;
    const uint32_t ulHeld = m_Board.m_Scan.Ring().TotalDataPoints();
    uint32_t ulPoints = 0;
    if (m_Board.m_Scan.PacketSize() > 0 && ulHeld >= m_Board.m_Scan.PacketSize()) {
        ulPoints = m_Board.m_Scan.PacketSize();
    } else if (obj.bScanType == SINGLE_CHANNEL_SCAN && m_Board.EndScanIssued && ulHeld > 0) {
        ulPoints = std::min<uint32_t>(ulHeld, MAX_DATA_POINTS);
    } else {
        return false;
    }
    if (!m_Board.m_Scan.DeliverFromRing(&ulPoints, obj, *m_Board.m_pScanVoltsBuff)) return false;
    // The reading thread stays the ring's only producer: wake it rather than
    // reading the socket from here.
    AckBufferFull();
    return true;
}

void CPolledDelivery::AckBufferFull()
{
    if (!m_Board.m_Scan.IsBufferFull()) return;
    TraceLevel(1, "[%s] ACK BUFFER FULL", m_Board.IP());
    m_Board.m_Scan.SetBufferFull(false);
    m_EventThread.WakeReader();
}

int CPolledDelivery::PollReadPacket(bool* pbScanning)
{
    std::lock_guard<std::mutex> lock(m_Board.m_ReaderLock);
    *pbScanning = false;
    if (!m_Board.m_bReaderActive || !m_Board.HasRecords() || IsScanStopped(*m_Board.m_pScanObj)) return 0;
    *pbScanning = true;
    SPacketReadParams params = m_Board.m_ReaderParams;
    params.bEndScanIssued = m_Board.EndScanIssued.load(std::memory_order_acquire);
    params.dwNow = plat::TickCount();
    CSocketByteSource source(m_Board.m_Link);
    // Take what the board has sent, a bounded number of packets per visit, so
    // a fast board costs one pass and not one pass per packet, and the other
    // boards still get their turn soon.
    int nResult = 0;
    for (int nPackets = 0; nPackets < PACKETS_PER_VISIT; ++nPackets) {
        bool bStopToken = false;
        const int nRead = m_Board.m_Scan.PacketReader().ReadScanPacket(source, m_Board.m_Scan.Ring(), params, &bStopToken);
        if (bStopToken) SetScanStopped(*m_Board.m_pScanObj, true);
        if (nRead != 1) return nPackets > 0 ? 1 : nRead;
        nResult = 1;
        if (bStopToken) break;
    }
    return nResult;
}
