#include "link/CRavixSocket.h"

#include "base/Trace.h"
#include "scan/ScanFlags.h"

CRavixSocket::CRavixSocket()
{
    TraceLevel(1, "\n--------- In CRavixSocket()-------------");
}

CRavixSocket::~CRavixSocket()
{
    TraceLevel(1, "\n---------- In ~CRavixSocket()---------------");
    Close();
    TraceWrite("Object Destroyed");
}

void CRavixSocket::PtrTransfer(SSCAN_VOLTS_BUFF* pScanVoltsBuff, SSCAN_OBJ* pScanObj)
{
    TraceLevel(1, "\n-------------In PtrTransfer(SSCAN_VOLTS_BUFF* pScan_v_buff,SSCAN_OBJ* pScanObj)-------");
    m_pScanVoltsBuff = pScanVoltsBuff;
    m_pScanObj = pScanObj;
    pScanObj->bADRange = 0;
    pScanObj->bNewData = 0;
    SetScanStopped(*pScanObj, true);
}

int CRavixSocket::GetLastErrorCode()
{
    // A connection that died between commands shows up here: the empty frame
    // of command 0 fails to send, which closes the connection (23).
    const int32_t nState = m_nState;
    if (nState != COMMAND_IN_PROGRESS && nState != DISCONNECTED) ProbeLink();
    return m_nLastError;
}
