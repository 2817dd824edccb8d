// The "Callback" mode's own read of the socket on the 50 ms timer. The
// callback itself is always called with no driver lock held.
#include "delivery/CallbackDelivery.h"

#include "base/Trace.h"
#include "delivery/DeliveryMath.h"
#include "link/CRavixSocket.h"
#include "platform/Clock.h"
#include "scan/ScanDecoder.h"
#include "scan/ScanFlags.h"

#include <algorithm>

namespace {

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

bool CCallbackDelivery::SingleThreadCallback()
{
    SSCAN_OBJ& obj = *m_Board.m_pScanObj;
    if (m_Board.m_Scan.PacketSize() == 0) {
        TraceWrite("SingleThreadCallback()-> ulSndPkgSize is 0 ???");
        return false;
    }
    if (IsScanStopped(obj)) {
        TraceWrite("Scan Stopped, still  got bytes, so return");
        return false;
    }
    const bool bSingle = obj.bScanType == SINGLE_CHANNEL_SCAN;
    uint32_t ulBytes = 0;
    {
        std::lock_guard<std::mutex> lock(m_Board.m_ReaderLock);
        if (!m_Board.m_bReaderActive || !m_Board.m_Link.IsOpen()) return false;
        const long lReadable = m_Board.m_Link.BytesReadable();
        if (lReadable < 0) {
            TraceLevel(1, "IOCtl() Failed....error code %d", plat::CAsyncSocket::LastError());
            return true;
        }
        const uint32_t ulPoints = CallbackPointsToRead(lReadable, bSingle, obj.bSelChanOrNumOfChan);
        if (ulPoints == 0) {
            // After the stop: the points the board still held, then the token.
            const bool bPastDeadline = static_cast<int32_t>(plat::TickCount() - m_dwStopDeadline) >= 0;
            if (!m_Board.EndScanIssued || !bPastDeadline || lReadable % POINT_BYTES != 1) return true;
            const long lTake = std::min<long>(lReadable, RECV_BUFF_SIZE);
            if (!ReceiveAll(m_Board.m_Link, m_RecvBuff, lTake)) {
                TraceLevel(0, "OnReceive() -> CAsyncSocket::Receive Failed >> %d", plat::CAsyncSocket::LastError());
                return true;
            }
            if (m_RecvBuff[lTake - 1] == STOP_SCAN) SetScanStopped(obj, true);
            return true;
        }
        ulBytes = ulPoints * POINT_BYTES;
        if (!ReceiveAll(m_Board.m_Link, m_RecvBuff, ulBytes)) {
            TraceLevel(0, "SingleThreadCallback() -> CAsyncSocket::Receive() Failed >> %d", plat::CAsyncSocket::LastError());
            return true;
        }
    }
    if (m_Board.EndScanIssued) TraceLevel(0, "Bytes got after end scan %u", ulBytes);
    ProcessRcvdScanData(obj, *m_Board.m_pScanVoltsBuff, m_Board.m_Scan.Stats(), m_RecvBuff, ulBytes);
    if (!m_bDeliverToCallback) {
        TraceWrite("Recving data after EndScan_timeout");
        return true;
    }
    void (*pfnCallback)() = m_Board.m_pfnCallback;
    if (!pfnCallback) return true;
    obj.bNewData = 1;
    // The callback may call any export, Pub_Exit too: nothing of this board
    // is touched after it.
    pfnCallback();
    return true;
}
