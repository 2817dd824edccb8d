#include "interface/ExportFrame.h"

#include <cstdio>

CRavixSocket* LookUpBoard(const SSCAN_OBJ* pScanObj, EMissingTrace eTrace)
{
    CRavixSocket* pBoard = BoardOf(pScanObj);
    if (!pBoard && eTrace == EMissingTrace::Write) TraceWrite("Memory not allocated for this object");
    return pBoard;
}

int CheckIdleOnly(CRavixSocket& board, const char* pszExport, bool bInvalidStateTextOnly)
{
    const int32_t nState = board.m_nState;
    if (nState == IDLE) return OK;
    const bool bDisconnected = nState == DISCONNECTED;
    TraceLevel(1, "%s%s", pszExport,
               bDisconnected && !bInvalidStateTextOnly ? " called when index DISCONNECTED" : " called in INVALID_STATE");
    board.m_nLastError = bDisconnected ? NOT_CONNECTED : INVALID_STATE;
    return board.m_nLastError;
}

int CheckConnectedNotBusy(CRavixSocket& board, const char* pszExport, const char* pszBusyText)
{
    const int32_t nState = board.m_nState;
    if (nState == DISCONNECTED) {
        TraceLevel(1, "%s called when index DISCONNECTED", pszExport);
        board.m_nLastError = NOT_CONNECTED;
        return NOT_CONNECTED;
    }
    if (nState == COMMAND_IN_PROGRESS) {
        if (pszBusyText) TraceLevel(1, "%s", pszBusyText);
        board.m_nLastError = INVALID_STATE;
        return INVALID_STATE;
    }
    return OK;
}

bool CheckBeforeConnecting(CRavixSocket& board, const char* pszRefusal)
{
    if (board.m_nState == DISCONNECTED) return true;
    TraceLevel(1, "%s", pszRefusal);
    return false;
}

void FinishIdleOnly(CRavixSocket& board, int nResult, bool bStartsScan)
{
    board.m_nLastError = nResult;
    TraceResult(nResult);
    if (board.m_nState == DISCONNECTED) return;
    board.m_nState = (bStartsScan && nResult == OK) ? SCANNING : IDLE;
}

void TraceResult(int nResult)
{
    char szText[16];
    std::snprintf(szText, sizeof szText, "%d", nResult);
    TraceWrite(szText);
}
