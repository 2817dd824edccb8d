// Error-log exports: read the board's log as records or as text, clear it,
// switch it on and off. They write no "Memory not allocated" line for an
// unknown board.
#include "errorlog/BoardErrorLog.h"
#include "errorlog/ErrorLogFormat.h"
#include "interface/ExportFrame.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

template <class Op>
int RunLogCommand(const SSCAN_OBJ* pScanObj, const char* pszExport, const char* pszEntry, Op&& op)
{
    return RunIdleOnly(pScanObj, pszExport, pszEntry, op, false, EMissingTrace::Skip);
}

int ResetLogs(const SSCAN_OBJ* pScanObj, const char* pszExport, const char* pszEntry)
{
    return RunLogCommand(pScanObj, pszExport, pszEntry, [](CRavixSocket& board) { return BoardErrorLog(board).ResetErrorLogs(); });
}

}  // namespace

extern "C" {

RAVIX_API int Pub_GetErrorLogs(SSCAN_OBJ* pScanObj, ERROR_RECORD* pError_Record, uint32_t* pTotal_Error_Logs)
{
    return RunLogCommand(pScanObj, "Pub_GetErrorLogs", "Pub_GetErrorLogs", [&](CRavixSocket& board) {
        if (!pError_Record || !pTotal_Error_Logs) return static_cast<int>(INVALID_ARGUMENT);
        uint8_t bPercent = 0;  // not passed on
        return BoardErrorLog(board).GetErrorLogs(pError_Record, pTotal_Error_Logs, &bPercent);
    });
}

RAVIX_API int Pub_GetErrorLogsStr(SSCAN_OBJ* pScanObj, char* buf, int32_t* size, uint8_t* percent)
{
    return RunLogCommand(pScanObj, "Pub_GetErrorLogsStr", "Pub_GetErrorLogs", [&](CRavixSocket& board) {
        if (!buf || !size || !percent || *size < 0) return static_cast<int>(INVALID_ARGUMENT);
        ERROR_RECORD* pRecords = BoardErrorLog(board).LogRecordsScratch();
        if (!pRecords) return static_cast<int>(INIT_FAILURE);  // no memory for the records
        uint32_t ulCount = 0;
        uint8_t bPercent = 0;
        const int nResult = BoardErrorLog(board).GetErrorLogs(pRecords, &ulCount, &bPercent);
        // Record 0 stays out of the application's text.
        const std::string strText = nResult == OK ? RenderErrorLogText(pRecords, ulCount) : std::string();
        if (*size == 0) {
            // A question for the length only: buffer and percentage stay as they are.
            *size = static_cast<int32_t>(strText.size());
        } else {
            const std::size_t nCopy = std::min(strText.size(), static_cast<std::size_t>(*size) - 1);
            std::memcpy(buf, strText.data(), nCopy);
            buf[nCopy] = '\0';
            *percent = bPercent;
        }
        return nResult;
    });
}

RAVIX_API int Pub_ResetErrorLogs(SSCAN_OBJ* pScanObj)
{
    return ResetLogs(pScanObj, "Pub_ResetErrorLogs", "Pub_ResetErrorLogs->");
}

RAVIX_API int Pub_ClearLogs(SSCAN_OBJ* pScanObj) { return ResetLogs(pScanObj, "Pub_ClearLogs", "Pub_ClearLogs->"); }

RAVIX_API int Pub_EnableErrorLog(SSCAN_OBJ* pScanObj)
{
    return RunLogCommand(pScanObj, "Pub_EnableErrorLog", "Pub_EnableErrorLog->",
                         [](CRavixSocket& board) { return BoardErrorLog(board).EnableErrorLog(); });
}

RAVIX_API int Pub_DisableErrorLog(SSCAN_OBJ* pScanObj)
{
    return RunLogCommand(pScanObj, "Pub_DisableErrorLog", "Pub_DisableErrorLog->",
                         [](CRavixSocket& board) { return BoardErrorLog(board).DisableErrorLog(); });
}

}  // extern "C"
