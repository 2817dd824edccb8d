// The link's part of a scan start: the start exchange, and the stop of a
// stream that nobody will read.
#include "link/BoardLink.h"

#include "base/Trace.h"
#include "platform/Clock.h"

namespace {

constexpr int STOP_QUIET_MS = 200;  // a stopped board has sent everything once the line is this quiet

}  // namespace

int CBoardLink::SendScanStart(uint8_t bScanType, const uint8_t* pData, uint8_t bLen)
{
    m_nResult = Flush_Socket_Receive_Buffer();
    if (m_nResult != OK) return m_nResult;
    Prev_Command_Failed = true;
    m_nResult = SendCmd(bScanType, pData, bLen);
    if (m_nResult != OK) return m_nResult;
    m_nResult = ChkCmdEcho(bScanType);
    if (m_nResult == OK) m_nResult = RecvResponse(3);
    if (m_nResult != OK && m_nResult != NOT_CONNECTED) {
        // The board may have started all the same, and a stream nobody reads
        // would stand in front of every later reply: stop it. The command
        // flag stays set, so the next command discards its last points.
        TraceLevel(1, "StartScan() -> start not confirmed (%d), stop sent", m_nResult);
        StopUnreadStream();
    }
    return m_nResult;
}

void CBoardLink::StopUnreadStream()
{
    const int nResult = m_nResult;
    if (SendCmd(STOP_SCAN, nullptr, 0) == OK) {
        // The board answers a stop with the points it still holds and the
        // stop token; discard them until the line stays quiet, so the next
        // command starts on a clean stream.
        const uint32_t dwDeadline = plat::TickCount() + STOP_DEADLINE_MS;
        uint8_t discard[256];
        while (static_cast<int32_t>(dwDeadline - plat::TickCount()) > 0) {
            if (!WaitReadable(STOP_QUIET_MS)) break;
            if (Receive(discard, sizeof discard) <= 0) break;
        }
    }
    m_nResult = nResult;
}

int CBoardLink::RefuseStartedScan(uint32_t ulAnnounced)
{
    // The board streams packets the driver cannot hold: stop it again. The
    // command flag stays set, so the next command discards the stream's rest.
    TraceLevel(1, "StartScan() -> board announced %u points per packet, refused", ulAnnounced);
    m_nResult = ECHO_ERROR;
    StopUnreadStream();
    return m_nResult;
}
