#include "scan/ScanPacketReader.h"

#include "base/Trace.h"
#include "ravix/ravix.h"

namespace {

// Bytes of one packet, never more than the packet buffer holds.
uint32_t PacketBytes(uint32_t ulSndPkgSize)
{
    return ulSndPkgSize > PKT_BUFF_SIZE / POINT_BYTES ? PKT_BUFF_SIZE : ulSndPkgSize * POINT_BYTES;
}

void TracePacket(const uint8_t* pBytes, uint32_t nLen)
{
    TraceLevel(3, "\n********RAW SCAN DATA POINTS (HEX)********");
    for (uint32_t i = 0; i < nLen; ++i) TraceLevel(3, "\n %x", pBytes[i]);
    TraceLevel(3, "\n*****************************************");
}

}  // namespace

void CScanPacketReader::Reset()
{
    m_nRecvState = SCAN_PKT_START;
    m_bPktLen = 0;
}

int CScanPacketReader::ReadScanPacket(IByteSource& src, CCircularBuffer& ring, const SPacketReadParams& p,
                                      bool* pbStopToken)
{
    *pbStopToken = false;
    const uint32_t ulPktBytes = PacketBytes(p.ulSndPkgSize);
    if (ulPktBytes == 0) return 0;
    int nError = 0;

    for (;;) {
        switch (m_nRecvState) {
        case SCAN_PKT_START:
            m_bPktLen = 0;
            m_nRecvState = SCAN_PKT_RECV;
            break;

        case SCAN_PKT_RECV: {
            const long n = src.Read(m_PktBuff, ulPktBytes, &nError);
            if (n == READ_WOULD_BLOCK) return 0;
            if (n <= 0) {
                if (n == 0) nError = 0;
                m_nRecvState = SCAN_SOCKET_ERROR;
                break;
            }
            m_bPktLen = static_cast<uint8_t>(n);
            if (static_cast<uint32_t>(n) >= ulPktBytes) {
                m_nRecvState = SCAN_PKT_COMPLETE;
                break;
            }
            m_nRecvState = SCAN_INTRA_TIMER;
            return 0;
        }

        case SCAN_INTRA_TIMER:
            // The deadline must not wrap: near the end of the tick range wait
            // until the tick count has wrapped.
            if (p.dwNow > INTRA_TIMER_LAST_TICK) return 0;
            m_dwIntraDeadline = p.dwNow + SCAN_INTRA_TIMEOUT_MS;
            m_nRecvState = SCAN_PKT_RECV_REST;
            break;

        case SCAN_PKT_RECV_REST: {
            // The packet size can only shrink between calls if the caller
            // changed it; a packet already at or past it is complete.
            if (m_bPktLen >= ulPktBytes) {
                m_nRecvState = SCAN_PKT_COMPLETE;
                break;
            }
            const long n = src.Read(m_PktBuff + m_bPktLen, ulPktBytes - m_bPktLen, &nError);
            if (n == READ_WOULD_BLOCK) {
                // Signed difference: a tick that wrapped past the deadline
                // between two calls still times the packet out.
                if (static_cast<int32_t>(p.dwNow - m_dwIntraDeadline) <= 0) return 0;
                m_nRecvState = SCAN_INTRA_TIMEOUT;
                break;
            }
            if (n <= 0) {
                if (n == 0) nError = 0;
                m_nRecvState = SCAN_SOCKET_ERROR;
                break;
            }
            m_bPktLen = static_cast<uint8_t>(m_bPktLen + n);
            if (m_bPktLen >= ulPktBytes) m_nRecvState = SCAN_PKT_COMPLETE;
            break;
        }

        case SCAN_PKT_COMPLETE: {
            const uint32_t ulPoints = m_bPktLen / POINT_BYTES;
            if (!ring.Insert(&ulPoints, m_PktBuff)) return 2;
            m_nRecvState = SCAN_PKT_START;
            if (TraceOn(3)) TracePacket(m_PktBuff, m_bPktLen);
            return 1;
        }

        case SCAN_STOP_TOKEN: {
            // Whole points before the token; a full ring keeps them for a
            // later call rather than losing the end of the scan.
            const uint32_t ulPoints = static_cast<uint32_t>(m_bPktLen - 1) / POINT_BYTES;
            if (!ring.Insert(&ulPoints, m_PktBuff)) return 2;
            m_nRecvState = SCAN_PKT_START;
            *pbStopToken = true;
            return 1;
        }

        case SCAN_INTRA_TIMEOUT: {
            const uint8_t bLast = m_bPktLen > 0 ? m_PktBuff[m_bPktLen - 1] : 0;
            if (p.bEndScanIssued && m_bPktLen > 0 && bLast == STOP_SCAN) {
                if (p.bSingleChannel && m_bPktLen > 1) {
                    m_nRecvState = SCAN_STOP_TOKEN;
                    break;
                }
                // A partial multi-channel scan before the token is dropped.
                m_nRecvState = SCAN_PKT_START;
                *pbStopToken = true;
                return 0;
            }
            TraceLevel(1, "\n In SCAN_INTRA_TIMEOUT, OUT OF SYNC, EndScanIssued = %d, Last byte = %d",
                       p.bEndScanIssued ? 1 : 0, bLast);
            m_nRecvState = SCAN_PKT_START;
            return 0;
        }

        case SCAN_SOCKET_ERROR:
            TraceLevel(1, "\nSocket error, code %d", nError);
            m_nRecvState = SCAN_PKT_START;
            return 0;

        default:
            // Not a state of this reader: start over with the next packet.
            m_nRecvState = SCAN_PKT_START;
            break;
        }
    }
}
