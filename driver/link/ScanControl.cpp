// Starting and stopping scans, the scan records' resets and the board's
// record of when a scan ran.
#include "link/CRavixSocket.h"

#include "base/Trace.h"
#include "link/Frame.h"
#include "link/MessagePump.h"
#include "link/ScanDelivery.h"
#include "link/ScanTime.h"
#include "link/SelfTestText.h"
#include "platform/Clock.h"
#include "scan/ScanFlags.h"
#include "scan/ScanStart.h"
#include "scan/ScanTypes.h"

#include <cstring>

namespace {

constexpr uint8_t CMD_SCAN_TIMES = 0xA4;
constexpr uint32_t MAX_PACKET_POINTS = 34;  // the largest packet: an extended scan of 34 entries
constexpr uint32_t STOP_GIVE_UP_MS = 10000;

}  // namespace

// The start is a negotiation: the driver proposes a packet size, the board echoes the command and
// announces its own size, and only that size is used for reading. The scan type and channel count
// in m_pScanObj are read but not written here, so the record must be filled before the call.
int CRavixSocket::StartScan(uint8_t bScanType, uint8_t bChanOrCount)
{
    TraceLevel(1, "Starting a scan of type 0x%02x for %d", bScanType, bChanOrCount);
    SSCAN_OBJ& obj = *m_pScanObj;
    uint32_t ulPoints = 0;
    if (bScanType == SINGLE_CHANNEL_SCAN) {
        ulPoints = SingleChannelPointsPerPacket(obj.fRate);
    } else if (bScanType == MULTI_CHANNEL_SCAN || bScanType == MULTI_CHANNEL_CALIB_SCAN) {
        // A multi-channel scan has rows for four positions (AD0, AD1, AD6, AD7).
        ulPoints = obj.bSelChanOrNumOfChan;
        // Rejecting 0 also protects the remainder by ulPoints further down; a single-channel scan
        // never evaluates it.
        if (ulPoints == 0 || ulPoints > 4) {
            TraceLevel(1, "StartScan() -> %u positions: a multi-channel scan has 1 to 4", ulPoints);
            return INVALID_ARGUMENT;
        }
    } else {
        TraceLevel(1, "StartScan() -> 0x%02x is not a scan start", bScanType);
        return INVALID_ARGUMENT;
    }
    m_Scan.SetPacketSize(ulPoints * 5);

    BuildStartData(ulPoints, bChanOrCount, m_Link.SendData());
    if (const int nResult = m_Link.SendScanStart(bScanType, m_Link.SendData(), 3)) return nResult;

    // The reply opens with the packet length in bytes at 5 bytes a point: 20 announces 4 points,
    // and the division drops any remainder.
    const uint32_t ulAnnounced = frame::Be16(m_Link.Reply()) / 5;
    // A multi-channel packet is whole scans: packets of part scans would be
    // delivered as part scans and shift every later position into the
    // wrong row.
    const bool bPartScans = bScanType != SINGLE_CHANNEL_SCAN && ulAnnounced % ulPoints != 0;
    // With 3 positions, 6 points are two whole scans and pass, while 20 points leave a remainder
    // of 2 and are refused.
    if (ulAnnounced == 0 || ulAnnounced > MAX_PACKET_POINTS || bPartScans) {
        return m_Link.RefuseStartedScan(ulAnnounced);
    }
    m_Scan.SetPacketSize(ulAnnounced);
    if (const int nResult = BeginScanState()) return nResult;
    m_Scan.Stats().RestartAverages();
    m_Scan.Trigger().Disarm();
    return OK;
}

// Common last step of StartScan and ExtendedScan, run once the board has confirmed. The packet
// size must be final by then, because the reader parameters take it here.
int CRavixSocket::BeginScanState()
{
    SSCAN_OBJ& obj = *m_pScanObj;
    const uint32_t dwNow = plat::TickCount();
    {
        // The readers are reset under their lock, and the scan becomes
        // visible to them (bScanStopped = 0) only once everything is ready.
        std::lock_guard<std::mutex> lock(m_ReaderLock);
        m_Scan.BeginReading(dwNow);
        // The single-channel flag comes from the record, which is why ExtendedScan writes its type
        // there before starting.
        m_ReaderParams = SPacketReadParams{m_Scan.PacketSize(), false, obj.bScanType == SINGLE_CHANNEL_SCAN, dwNow};
        m_bReaderActive = true;
    }
    m_bScanStarted = true;
    obj.ulScansCompleted = 0;
    Delivery().StartCallbacks();
    EndScanIssued = false;
    // SendScanStart leaves this flag set even on success. Once it is clear, the flush before the
    // next command reports a waiting byte as OUT_OF_SYNC instead of discarding it.
    m_Link.SetCommandFailed(false);
    SetScanStopped(obj, false);

    if (m_bEventThreadMode) {
        if (!Delivery().JoinWaitList()) {
            // The event thread would never read this scan: stop the board so
            // its stream does not pile up behind the next command.
            SetScanStopped(obj, true);
            m_bScanStarted = false;
            m_Link.SetCommandFailed(true);
            // Set before the stop because StopUnreadStream saves the link's result and restores it
            // at the end, so the caller still gets SOCKET_EVENT_FAIL.
            m_Link.SetResult(SOCKET_EVENT_FAIL);
            m_Link.StopUnreadStream();
            return m_Link.Result();
        }
    } else if (m_bCallbackMode) {
        Delivery().ArmCallbackTimer();  // idle, it wakes nobody
    } else {
        Delivery().WakePollThread();  // idle, it sleeps until now
    }
    return OK;
}

// Call this after the scan has started: both start methods disarm the trigger as their last step.
void CRavixSocket::ArmTrigger(uint8_t bInput, uint8_t bEdge) { m_Scan.Trigger().Arm(bInput, bEdge); }

// Made to be called repeatedly: the first call sends the stop, later ones return PENDING until the
// scan is marked stopped or the time limit passes. It does not wait for the token itself.
int CRavixSocket::EndScan()
{
    SSCAN_OBJ& obj = *m_pScanObj;
    if (m_bScanStarted) {
        TraceLevel(1, "Stopping the scan: stop command sent, waiting for the stop token");
        m_Link.SetResult(m_Link.SendCmd(STOP_SCAN, nullptr, 0));
        // Returning before m_bScanStarted is cleared means that after a TIME_OUT the next call
        // sends the stop again.
        if (m_Link.Result() != OK) return m_Link.Result();
        m_dwFirstEndScan = plat::TickCount();
        m_bScanStarted = false;
        // Scan data may still be on its way, so the next command must discard what it finds rather
        // than report OUT_OF_SYNC.
        m_Link.SetCommandFailed(true);
        EndScanIssued = true;
        Delivery().SetStopDeadline(m_dwFirstEndScan + STOP_DEADLINE_MS);
    }

    if (IsScanStopped(obj)) {
        TraceLevel(1, "\n EndScan confirmed by Vorla.\n Scan data points remaining in dll %d",
                   static_cast<int>(m_Scan.Ring().TotalDataPoints()));
        // A peek leaves the byte in the socket; it only serves the trace.
        uint8_t bPeek = 0;
        if (m_Link.Receive(&bPeek, 1, plat::RECV_PEEK) > 0) TraceWrite("Still bytes in buffer, after stop recvd");
        TraceWrite("Got Stop token");
        LeaveDeliveryAfterStop();
        return OK;
    }

    // Measured on the monotonic tick: more than ten seconds since the first call.
    if (plat::TickCount() - m_dwFirstEndScan <= STOP_GIVE_UP_MS) {
        if (m_bEventThreadMode && m_bCallbackMode) {
            PumpCallbackMsg();
        } else if (m_bCallbackMode) {
            // False means a quit request, already posted again for the host. The stop has been
            // sent, so a later call carries on with the same start time.
            if (!RunMessagePump()) return ECHO_ERROR;
        }
        // The unsigned difference survives a tick wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
        // Exactly 10000 ms is still PENDING.
        return PENDING;
    }

    // Giving up marks the scan stopped, so a further call takes the confirmed branch above.
    SetScanStopped(obj, true);
    uint8_t bPeek = 0;
    // Both an empty socket (negative) and a closed one (0) end in TIME_OUT; waiting bytes lead to
    // a second stop, whose answer is not awaited.
    if (m_Link.Receive(&bPeek, 1, plat::RECV_PEEK) <= 0) {
        LeaveDeliveryAfterStop();
        return TIME_OUT;
    }
    TraceWrite("10 secs over, still bytes in buffer");
    m_Link.SetResult(m_Link.SendCmd(STOP_SCAN, nullptr, 0));
    if (m_Link.Result() != OK) return m_Link.Result();
    if (!m_bEventThreadMode && m_bCallbackMode) Delivery().StopCallbacks();
    return OK;
}

// Event-thread mode is tested first, so a board with both modes set leaves the wait list and its
// callbacks are not stopped here. A failure to leave is only traced, and EndScan still returns OK.
void CRavixSocket::LeaveDeliveryAfterStop()
{
    if (m_bEventThreadMode) {
        if (!Delivery().LeaveWaitList(true))
            TraceLevel(1, "[%s] EndScan(): FAILED TO REMOVE EVENT FROM THE LIST OF EVENTS", IP());
    } else if (m_bCallbackMode) {
        Delivery().StopCallbacks();
    }
}

// The outputs are written only on success, and each text buffer must hold SCAN_TIME_TEXT_SIZE
// bytes. A trigger still armed means the scan never reached it, so the board is not asked.
int CRavixSocket::GetScanTime(char* pszStart, char* pszStop, double* pfSeconds)
{
    if (m_Scan.Trigger().m_bTrigArmed) {
        TraceWrite("Pub_GetScanTime() -> Triggered scan stopped before trigger");
        return INVALID_COMMAND;
    }
    if (!m_Link.IsFirmwareVersionGreaterThanEqualTo(8, 1, 2006)) return ECHO_ERROR;
    if (const int nResult = m_Link.RunEchoedCommand(CMD_SCAN_TIMES, nullptr, 0, SCAN_TIME_REPLY_SIZE)) return nResult;

    SScanTimeInput in{m_Link.Reply(), m_Link.IsFirmwareVersionGreaterThanEqualTo(5, 2, 2007), m_pScanObj->fRate,
                      m_Scan.Trigger().m_ulScansBeforeTrig, m_pScanObj->fScanRate, plat::IsDaylightSavingNow()};
    SScanTimeResult result{};
    if (const int nResult = ComputeScanTimes(in, &result)) return nResult;
    std::memcpy(pszStart, result.szStart, SCAN_TIME_TEXT_SIZE);
    std::memcpy(pszStop, result.szStop, SCAN_TIME_TEXT_SIZE);
    *pfSeconds = result.fSeconds;
    return OK;
}

void CRavixSocket::ResetScanDataObj(uint8_t bType, uint8_t bChanOrCount, uint8_t bAvg, double fRate)
{
    TraceLevel(1, "Resetting the scan records for type 0x%02x, %d, averaging %d, rate %f", bType, bChanOrCount, bAvg, fRate);
    ::ResetScanDataObj(*m_pScanObj, *m_pScanVoltsBuff, bType, bChanOrCount, bAvg, fRate);
    if (IsExtendedType(bType)) m_Scan.Extended().ResetExStats();
}

// The ordinary rows are reset for extended scans too, in addition to their own statistics.
void CRavixSocket::ResetMinMax()
{
    TraceLevel(1, "Resetting the minima and maxima");
    if (IsExtendedType(m_pScanObj->bScanType)) m_Scan.Extended().ResetExStats();
    ResetMinMaxRows(*m_pScanVoltsBuff);
}

// The record takes the plan before the command goes out, so a failed start leaves the planned
// type, count and rate in it.
int CRavixSocket::ExtendedScan(const SExtendedRequest& request)
{
    TraceLevel(1, "In ExtendedScan (%d, %d, %d, %d, %d, %d, %d", request.lAd0Start, request.lAd0End,
               request.lAd1Start, request.lAd1End, request.bAd6, request.bAd7, request.bCalibration);
    if (m_bCallbackMode) {
        TraceWrite("NO ExtendedScan in callback methods of data collections....");
        return INIT_FAILURE;
    }
    SExtendedPlan plan{};
    if (!PlanExtendedScan(request, &plan)) return INVALID_ARGUMENT;
    SSCAN_OBJ& obj = *m_pScanObj;
    obj.bSelChanOrNumOfChan = plan.bEntryCount;
    obj.bScanType = plan.bScanType;
    // At 1000 conversions per second, 4 entries give 1000 / 20 = 50.
    obj.fScanRate = obj.fRate / (plan.bEntryCount * 5.0);

    if (const int nResult = m_Link.SendScanStart(plan.bScanType, plan.bCmdData, EX_CMD_DATA_LEN)) return nResult;

    const uint32_t ulAnnounced = frame::Be16(m_Link.Reply()) / 5;
    // Begin must accept the announced count before it becomes the packet size; otherwise the board
    // is stopped and ECHO_ERROR returned.
    if (!m_Scan.Extended().Begin(plan, ulAnnounced)) return m_Link.RefuseStartedScan(ulAnnounced);
    m_Scan.SetPacketSize(ulAnnounced);
    obj.bSelChanOrNumOfChan = static_cast<uint8_t>(ulAnnounced);
    if (const int nResult = BeginScanState()) return nResult;
    m_Scan.Trigger().Disarm();
    return OK;
}
