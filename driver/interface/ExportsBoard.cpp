// Registry, library end, last error, connection and raw protocol exports.
#include "delivery/DeliveryRequests.h"
#include "delivery/EventThread.h"
#include "delivery/PollThread.h"
#include "interface/ExportFrame.h"
#include "link/Frame.h"

#include <cstring>

extern "C" {

RAVIX_API bool Pub_PtrTransfer(SSCAN_VOLTS_BUFF* pScan_v_buff, SSCAN_OBJ* pScanObj)
{
    return RegisterBoard(pScan_v_buff, pScanObj);
}

// Ends the driver's threads and timer, destroys the board objects and closes
// the trace. The registry is empty afterwards: boards can be registered
// again, though the trace stays closed until the library is loaded anew.
RAVIX_API void Pub_Exit(void)
{
    TraceWrite("Dll Unload, releasing memory of objects");
    StopPollThread();
    StopEventThread();
    StopDeliveryTimerAndSink();
    DeleteAllBoards();
    TraceClose();
}

RAVIX_API int Pub_GetLastError(SSCAN_OBJ* pScanObj)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj);
    return pBoard ? pBoard->GetLastErrorCode() : INIT_FAILURE;
}

RAVIX_API bool Pub_OpenConnection(SSCAN_OBJ* pScanObj, const char* ip, int port)
{
    return RunBeforeConnecting(pScanObj, "Pub_OpenConnection called WITHOUT CLOSING CONNECTION",
                               [&](CRavixSocket& board) { return board.OpenConnection(ip, port); });
}

RAVIX_API void Pub_CloseConnection(SSCAN_OBJ* pScanObj)
{
    if (CRavixSocket* pBoard = LookUpBoard(pScanObj)) pBoard->CloseConnection();
}

RAVIX_API int Pub_SendCmd(SSCAN_OBJ* pScanObj, uint8_t cmd, const char* data, uint8_t len)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj, EMissingTrace::Skip);
    if (!pBoard) return INIT_FAILURE;
    if (len > frame::MAX_FRAME_DATA || (len > 0 && !data)) return INVALID_ARGUMENT;
    const int nResult = pBoard->m_Link.SendCmd(cmd, reinterpret_cast<const uint8_t*>(data), len);
    return nResult == OK ? pBoard->m_Link.ChkCmdEcho(cmd) : nResult;
}

RAVIX_API int Pub_RecvResponse(SSCAN_OBJ* pScanObj, char* buf, int len)
{
    CRavixSocket* pBoard = LookUpBoard(pScanObj, EMissingTrace::Skip);
    if (!pBoard) return INIT_FAILURE;
    if (len < 1 || len > RECV_BUFF_SIZE || !buf) return INVALID_ARGUMENT;
    const int nResult = pBoard->m_Link.RecvResponse(len);
    if (nResult == OK) std::memcpy(buf, pBoard->m_Link.Reply(), static_cast<std::size_t>(len));
    return nResult;
}

}  // extern "C"
