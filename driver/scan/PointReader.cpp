#include "scan/PointReader.h"

#include "interface/Trace.h"
#include "ravix/ravix.h"

#include <algorithm>
#include <cstring>

void CPointReader::Reset(uint32_t dwNow)
{
    bDataPointCnt = 0;
    m_dwLastRead = dwNow;
    m_bPeerClosed = false;
}

int CPointReader::ReadDataPointsFromNetwork(IByteSource& src, CCircularBuffer& ring, uint32_t dwNow,
                                            const char* pszIP)
{
    m_dwLastRead = dwNow;
    bool bStored = false;
    int nError = 0;
    long n = 0;
    // The partial point goes in front of each chunk, so whole points leave
    // in one insert and only the tail (0..4 bytes) is copied back.
    uint8_t chunk[POINT_READ_CHUNK];

    for (;;) {
        if (bDataPointCnt > POINT_BYTES) {
            TraceLevel(1, "ReadDataPointsFromNetwork():: ERROR bDataPointCnt > 5");
            bDataPointCnt = 0;
        }
        if (bDataPointCnt == POINT_BYTES) {
            const uint32_t ulOne = 1;
            if (!ring.Insert(&ulOne, m_PartialPoint)) {
                TraceLevel(1, "[%s] CIRCULAR BUFFER FULL", pszIP ? pszIP : "");
                m_dwLastRead = dwNow;
                return 2;
            }
            bDataPointCnt = 0;
            bStored = true;
        }

        const uint32_t ulSpace = ring.SpaceAvailable();
        if (ulSpace == 0) {
            // No room: complete the pending point only; the insert at the top
            // then reports the full ring.
            n = src.Read(m_PartialPoint + bDataPointCnt, POINT_BYTES - bDataPointCnt, &nError);
            if (n <= 0) break;
            bDataPointCnt = static_cast<uint8_t>(bDataPointCnt + n);
            continue;
        }

        // Never more bytes than the ring can take as whole points.
        const uint32_t ulHave = bDataPointCnt;
        const uint32_t ulRoom = std::min<uint32_t>(POINT_READ_CHUNK / POINT_BYTES, ulSpace) * POINT_BYTES;
        std::memcpy(chunk, m_PartialPoint, ulHave);
        n = src.Read(chunk + ulHave, ulRoom - ulHave, &nError);
        if (n <= 0) break;

        const uint32_t ulTotal = ulHave + static_cast<uint32_t>(n);
        const uint32_t ulWhole = ulTotal / POINT_BYTES;
        const uint32_t ulTail = ulTotal % POINT_BYTES;
        if (ulWhole > 0) {
            // Cannot fail: the read was bounded by the free space, and the
            // consumer only ever adds space.
            ring.Insert(&ulWhole, chunk);
            bStored = true;
        }
        std::memcpy(m_PartialPoint, chunk + ulWhole * POINT_BYTES, ulTail);
        bDataPointCnt = static_cast<uint8_t>(ulTail);
    }

    if (n == 0) {
        m_bPeerClosed = true;
        nError = 0;
    }
    if (n != READ_WOULD_BLOCK) TraceLevel(1, "SOCKET ERROR, ERROR CODE = %d", nError);
    m_dwLastRead = dwNow;
    return bStored ? 1 : 0;
}

bool CPointReader::StopTokenPending(uint32_t dwNow) const
{
    // Signed difference: correct across the tick wrap, and a "now" taken
    // just before m_dwLastRead on another thread does not count as late.
    return bDataPointCnt == 1 && m_PartialPoint[0] == STOP_SCAN &&
           static_cast<int32_t>(dwNow - m_dwLastRead) > static_cast<int32_t>(STOP_TOKEN_QUIET_MS);
}
