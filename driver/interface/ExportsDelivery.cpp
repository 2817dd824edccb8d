// Delivery-mode and polled-delivery exports.
#include "delivery/BoardDeliveries.h"
#include "delivery/DeliveryRequests.h"
#include "delivery/EventThread.h"
#include "delivery/PollThread.h"
#include "interface/ExportFrame.h"
#include "scan/ScanTypes.h"

namespace {

// Runs a polled delivery under the board's data lock.
template <class Op>
bool WithDataLock(CRavixSocket& board, const char* pszExport, Op&& op)
{
    if (!board.m_hDataLock.Lock(DATA_LOCK_TIMEOUT_MS)) {
        TraceLevel(1, "[%s] FAILED TO ENTER CRITICAL SECTION in %s", board.IP(), pszExport);
        return false;
    }
    const bool bResult = op();
    if (!board.m_hDataLock.Unlock()) TraceLevel(1, "[%s] FAILED TO RELEASE CRITICAL SECTION in %s", board.IP(), pszExport);
    return bResult;
}

}  // namespace

extern "C" {

RAVIX_API bool Pub_SetCallBackFunc(SSCAN_OBJ* pScanObj, void (*callback)(void))
{
    return RunBeforeConnecting(pScanObj, "Pub_SetCallBackFunc CALLED after CONNECTING", [&](CRavixSocket& board) {
        StartCallbackDelivery(board.m_bEventThreadMode);
        TraceWrite("Pub_SetCallBackFunc->");
        board.m_pfnCallback = callback;
        return callback != nullptr;
    });
}

RAVIX_API bool Pub_NoCallback(SSCAN_OBJ* pScanObj)
{
    TraceWrite("Pub_NoCallback");
    return RunBeforeConnecting(pScanObj, "Pub_NoCallback CALLED after CONNECTING", [](CRavixSocket& board) {
        if (!board.m_bEventThreadMode && !StartPollThreadOnce()) return false;
        TraceLevel(1, "Scans of this board delivered on request");
        if (board.m_Link.IsOpen()) {
            TraceWrite("Error - Cannot put socket into no callback mode when connected to a Vorla");
            return false;
        }
        board.m_bCallbackMode = false;
        return true;
    });
}

RAVIX_API bool Pub_NetworkEventThread(SSCAN_OBJ* pScanObj)
{
    TraceLevel(1, "Pub_NetworkThread");
    return RunBeforeConnecting(pScanObj, "Pub_NetworkEventThread CALLED after CONNECTING", [](CRavixSocket& board) {
        if (!EnableEventThread()) return false;
        board.m_bEventThreadMode = true;
        return true;
    });
}

RAVIX_API bool Pub_ReadScanData(SSCAN_OBJ* pScanObj, uint32_t* count)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj, EMissingTrace::Skip);
    if (!pBoard || !count || !pBoard->HasRecords()) return false;
    if (IsExtendedType(pScanObj->bScanType)) {
        TraceLevel(1, "Pub_ReadScanData NOT AVAILABLE IN EXTENDED_SCAN and EXTENDED_CALIB_SCAN");
        return false;
    }
    return WithDataLock(*pBoard, "Pub_ReadScanData", [&] {
        if (pBoard->m_Scan.Trigger().m_bTrigArmed) {
            pBoard->m_Scan.RunTriggerWaitOnRing(*pBoard->m_pScanObj);
            return true;
        }
        return Deliveries(*pBoard).Polled().ReadScanData(count);
    });
}

// Refused during extended scans like Pub_ReadScanData: their packets have
// more positions than the multi-channel rows can take.
RAVIX_API bool Pub_GetScanData(SSCAN_OBJ* pScanObj)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj, EMissingTrace::Skip);
    if (!pBoard || !pBoard->HasRecords()) return false;
    if (IsExtendedType(pScanObj->bScanType)) {
        TraceLevel(1, "Pub_GetScanData NOT AVAILABLE IN EXTENDED_SCAN and EXTENDED_CALIB_SCAN");
        return false;
    }
    return WithDataLock(*pBoard, "Pub_GetScanData", [&] { return Deliveries(*pBoard).Polled().Get_ScanData(); });
}

RAVIX_API int Pub_SetThreadPriority(uint8_t which, uint8_t level)
{
    TraceWrite("Pub_SetThreadPriority");
    if (which == 0) SetPollThreadPriority(level);
    if (which == 1) SetEventThreadPriority(level);
    return OK;
}

}  // extern "C"
