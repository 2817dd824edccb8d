#include "scan/PointReader.h"

#include "base/Trace.h"
#include "ravix/ravix.h"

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
    m_ulBytesTaken = 0;
    bool bStored = false;
    int nError = 0;
    long n = 0;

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

        uint8_t* pRun = nullptr;
        const uint32_t ulRun = ring.FreeRun(&pRun);
        if (ulRun == 0) {
            // No room: complete the pending point only; the insert at the top
            // then reports the full ring.
            const uint32_t ulAsked = POINT_BYTES - bDataPointCnt;
            n = src.Read(m_PartialPoint + bDataPointCnt, ulAsked, &nError);
            if (n <= 0) break;
            m_ulBytesTaken += static_cast<uint32_t>(n);
            bDataPointCnt = static_cast<uint8_t>(bDataPointCnt + n);
            if (static_cast<uint32_t>(n) < ulAsked) break;
            continue;
        }

        // The pending bytes go in front, into the first free slot, and the
        // socket's bytes straight after them: never more than the run holds.
        const uint32_t ulHave = bDataPointCnt;
        const uint32_t ulAsked = ulRun * POINT_BYTES - ulHave;
        std::memcpy(pRun, m_PartialPoint, ulHave);
        n = src.Read(pRun + ulHave, ulAsked, &nError);
        if (n <= 0) break;
        m_ulBytesTaken += static_cast<uint32_t>(n);

        const uint32_t ulTotal = ulHave + static_cast<uint32_t>(n);
        const uint32_t ulWhole = ulTotal / POINT_BYTES;
        const uint32_t ulTail = ulTotal % POINT_BYTES;
        // An incomplete tail lies in the first slot not committed: it stays
        // the pending point, in front of the next receive.
        std::memcpy(m_PartialPoint, pRun + ulWhole * POINT_BYTES, ulTail);
        bDataPointCnt = static_cast<uint8_t>(ulTail);
        if (ulWhole > 0) {
            ring.Commit(ulWhole);
            bStored = true;
        }
        if (static_cast<uint32_t>(n) < ulAsked) break;  // the socket is empty
    }

    if (n == 0) {
        m_bPeerClosed = true;
        nError = 0;
    }
    if (n <= 0 && n != READ_WOULD_BLOCK) TraceLevel(1, "SOCKET ERROR, ERROR CODE = %d", nError);
    m_dwLastRead = dwNow;
    return bStored ? 1 : 0;
}

bool CPointReader::StopTokenPending(uint32_t dwNow) const
{
    // Signed difference: correct across the tick wrap, and a "now" taken
    // just before m_dwLastRead on another thread does not count as late.
    return TokenHeld() && static_cast<int32_t>(dwNow - m_dwLastRead) > static_cast<int32_t>(STOP_TOKEN_QUIET_MS);
}
