// The frame every board export runs through: the board's look-up, the state
// rule of the export, COMMAND_IN_PROGRESS while a command runs, the last
// error and the entry and result trace lines. Exports pass their rule and
// their operation; the checks exist once, here.
#pragma once

#include "base/Trace.h"
#include "interface/Registry.h"
#include "link/CRavixSocket.h"

enum class EMissingTrace { Write, Skip };

// Look-up with the "Memory not allocated for this object" line.
CRavixSocket* LookUpBoard(const SSCAN_OBJ* pScanObj, EMissingTrace eTrace = EMissingTrace::Write);

// The idle-only state check: 0 when IDLE, else the stored and returned 23 or 18.
// bInvalidStateTextOnly: the extended starts write the INVALID_STATE text in both cases.
int CheckIdleOnly(CRavixSocket& board, const char* pszExport, bool bInvalidStateTextOnly = false);
// The connected-not-busy check (channel and digital outputs); pszBusyText may be null.
int CheckConnectedNotBusy(CRavixSocket& board, const char* pszExport, const char* pszBusyText);
// The before-connecting check; false (with the text) when the board is not DISCONNECTED.
bool CheckBeforeConnecting(CRavixSocket& board, const char* pszRefusal);

// After an idle-only operation: store the result, trace it, and leave
// COMMAND_IN_PROGRESS: SCANNING for a scan start that returned 0, else IDLE
// — unless the operation lost the connection, which leaves DISCONNECTED so
// the state tells the truth and the application can reconnect at once.
void FinishIdleOnly(CRavixSocket& board, int nResult, bool bStartsScan);
// The result line of an export ("%d").
void TraceResult(int nResult);

// Idle-only int export: look-up, state rule, entry line, operation, result.
template <class Op>
int RunIdleOnly(const SSCAN_OBJ* pScanObj, const char* pszExport, const char* pszEntry, Op&& op,
                bool bStartsScan = false, EMissingTrace eTrace = EMissingTrace::Write)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj, eTrace);
    if (!pBoard) return INIT_FAILURE;
    if (const int nRefused = CheckIdleOnly(*pBoard, pszExport)) return nRefused;
    pBoard->m_nState = COMMAND_IN_PROGRESS;
    TraceWrite(pszEntry);
    const int nResult = op(*pBoard);
    FinishIdleOnly(*pBoard, nResult, bStartsScan);
    return nResult;
}

// Connected-not-busy int export (runs while SCANNING too; no state change).
template <class Op>
int RunConnectedNotBusy(const SSCAN_OBJ* pScanObj, const char* pszExport, const char* pszEntry,
                        const char* pszBusyText, Op&& op)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj);
    if (!pBoard) return INIT_FAILURE;
    if (const int nRefused = CheckConnectedNotBusy(*pBoard, pszExport, pszBusyText)) return nRefused;
    TraceWrite(pszEntry);
    const int nResult = op(*pBoard);
    pBoard->m_nLastError = nResult;
    TraceResult(nResult);
    return nResult;
}

// Before-connecting bool export.
template <class Op>
bool RunBeforeConnecting(const SSCAN_OBJ* pScanObj, const char* pszRefusal, Op&& op)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj);
    if (!pBoard) return false;
    if (!CheckBeforeConnecting(*pBoard, pszRefusal)) return false;
    const bool bResult = op(*pBoard);
    TraceLevel(1, "[BOOLEAN]%d", bResult ? 1 : 0);
    return bResult;
}
