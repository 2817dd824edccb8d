// Scan start, stop, times, record resets and extended-scan exports.
#include "delivery/BoardDeliveries.h"
#include "interface/ExportFrame.h"
#include "scan/ScanTypes.h"
#include "scan/ScanFlags.h"

namespace {

bool RunExtendedStart(SSCAN_OBJ* pScanObj, const char* pszExport, const char* pszEntry,
                      const SExtendedRequest& request, bool bTriggered, uint8_t bTrigInput, uint8_t bTrigEdge)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj);
    if (!pBoard) return false;
    if (CheckIdleOnly(*pBoard, pszExport, true) != OK) return false;
    pBoard->m_nState = COMMAND_IN_PROGRESS;
    TraceWrite(pszEntry);
    pScanObj->bNewData = 0;
    const int nResult = pBoard->ExtendedScan(request);
    if (nResult == OK && bTriggered) pBoard->ArmTrigger(bTrigInput, bTrigEdge);
    FinishIdleOnly(*pBoard, nResult, true);
    return nResult == OK;
}

bool ReadExtended(SSCAN_OBJ* pScanObj, double* pfValues, int32_t* plValues, uint8_t* digIn, uint32_t maxScans,
                  uint32_t* scansRead, uint32_t* scansHeld)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj);
    if (!pBoard) return false;
    if (!IsExtendedType(pScanObj->bScanType)) {
        TraceLevel(1, "Pub_ReadExScanDataDbl ONLY IN EXTENDED_SCAN and EXTENDED_CAL_SCAN");
        return false;
    }
    if (!scansRead || !scansHeld) return false;
    if (pBoard->m_Scan.Trigger().m_bTrigArmed) {
        pBoard->m_Scan.RunTriggerWaitOnRing(*pBoard->m_pScanObj);
        *scansHeld = 0;
        return true;
    }
    return pBoard->m_Scan.Extended().ReadExScanData(*pScanObj, pBoard->m_Scan.Ring(), pfValues, plValues, digIn, maxScans, scansRead,
                                       scansHeld, [pBoard] { Deliveries(*pBoard).Polled().AckBufferFull(); });
}

}  // namespace

extern "C" {

RAVIX_API int Pub_StartScan(SSCAN_OBJ* pScanObj, uint8_t scanType, uint8_t chanOrCount)
{
    return RunIdleOnly(
        pScanObj, "Pub_StartScan", "Pub_StartScan->",
        [&](CRavixSocket& board) {
            pScanObj->bNewData = 0;
            return board.StartScan(scanType, chanOrCount);
        },
        true);
}

RAVIX_API int Pub_TrigStartScan(SSCAN_OBJ* pScanObj, uint8_t scanType, uint8_t chanOrCount, uint8_t trigInput,
                                uint8_t trigEdge)
{
    return RunIdleOnly(
        pScanObj, "Pub_TrigStartScan", "Pub_TrigStartScan->",
        [&](CRavixSocket& board) {
            pScanObj->bNewData = 0;
            const int nResult = board.StartScan(scanType, chanOrCount);
            if (nResult == OK) board.ArmTrigger(trigInput, trigEdge);
            return nResult;
        },
        true);
}

RAVIX_API int Pub_EndScan(SSCAN_OBJ* pScanObj)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj);
    if (!pBoard) return INIT_FAILURE;
    const int32_t nState = pBoard->m_nState;
    if (nState == DISCONNECTED) {
        TraceLevel(1, "Pub_EndScan called when index DISCONNECTED");
        pBoard->m_nLastError = NOT_CONNECTED;
        return NOT_CONNECTED;
    }
    if (nState != SCANNING) {
        TraceLevel(1, "Pub_EndScan called when NOT SCANNING");
        pBoard->m_nLastError = OK;
        return OK;
    }
    const int nResult = pBoard->EndScan();
    pBoard->m_nLastError = nResult;
    if (nResult != PENDING && pBoard->m_nState != DISCONNECTED) pBoard->m_nState = IDLE;
    return nResult;
}

// The scan-time exchange needs the socket to itself: it is refused while a
// scan streams or another command runs, where its reply would mix with the
// stream.
RAVIX_API int Pub_GetScanTime(SSCAN_OBJ* pScanObj, char* startText, char* stopText, double* seconds)
{
    return RunIdleOnly(pScanObj, "Pub_GetScanTime", "Pub_GetScanTime->", [&](CRavixSocket& board) {
        return startText && stopText && seconds ? board.GetScanTime(startText, stopText, seconds) : INVALID_ARGUMENT;
    });
}

RAVIX_API void Pub_ResetScanDataObj(SSCAN_OBJ* pScanObj, uint8_t scanType, uint8_t chanOrCount, uint8_t avg,
                                    double rate)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj);
    if (!pBoard) return;
    if (pBoard->m_nState != IDLE) {
        TraceLevel(1, "Pub_ResetScanDataObj called in INVALID_STATE");
        return;
    }
    pBoard->m_nState = COMMAND_IN_PROGRESS;
    TraceWrite("Pub_ResetScanDataObj->");
    pBoard->ResetScanDataObj(scanType, chanOrCount, avg, rate);
    pBoard->m_nState = IDLE;
}

RAVIX_API void Pub_ResetMinMax(SSCAN_OBJ* pScanObj)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj);
    if (!pBoard) return;
    TraceWrite("Pub_ResetMinMax");
    pBoard->ResetMinMax();
}

RAVIX_API bool Pub_ExtendedScan(SSCAN_OBJ* pScanObj, int32_t ad0Start, int32_t ad0End, int32_t ad1Start,
                                int32_t ad1End, uint8_t ad6, uint8_t ad7, uint8_t calibration, uint8_t muxInverted)
{
    const SExtendedRequest request{ad0Start, ad0End, ad1Start, ad1End, ad6, ad7, calibration, muxInverted};
    return RunExtendedStart(pScanObj, "Pub_ExtendedScan", "Pub_ExtendedScan->", request, false, 0, 0);
}

RAVIX_API bool Pub_TrigExtendedScan(SSCAN_OBJ* pScanObj, int32_t ad0Start, int32_t ad0End, int32_t ad1Start,
                                    int32_t ad1End, uint8_t ad6, uint8_t ad7, uint8_t calibration,
                                    uint8_t muxInverted, uint8_t trigInput, uint8_t trigEdge)
{
    const SExtendedRequest request{ad0Start, ad0End, ad1Start, ad1End, ad6, ad7, calibration, muxInverted};
    return RunExtendedStart(pScanObj, "Pub_TrigExtendedScan", "Pub_TrigExtendedScan->", request, true, trigInput,
                            trigEdge);
}

RAVIX_API bool Pub_ReadExScanDataDbl(SSCAN_OBJ* pScanObj, double* values, uint8_t* digIn, uint32_t maxScans,
                                     uint32_t* scansRead, uint32_t* scansHeld)
{
    return ReadExtended(pScanObj, values, nullptr, digIn, maxScans, scansRead, scansHeld);
}

RAVIX_API bool Pub_ReadExScanDataInt(SSCAN_OBJ* pScanObj, int32_t* values, uint8_t* digIn, uint32_t maxScans,
                                     uint32_t* scansRead, uint32_t* scansHeld)
{
    return ReadExtended(pScanObj, nullptr, values, digIn, maxScans, scansRead, scansHeld);
}

RAVIX_API bool Pub_GetExMinMaxEffBits(SSCAN_OBJ* pScanObj, double* min, double* max, double* effBits)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj);
    if (!pBoard) return false;
    if (!IsExtendedType(pScanObj->bScanType)) {
        TraceLevel(1, "Pub_GetExMinMaxEffBits called when not performing extended scan");
        return false;
    }
    if (!min || !max || !effBits) return false;
    pBoard->m_Scan.Extended().GetMinMaxEffBits(min, max, effBits);
    return true;
}

}  // extern "C"
