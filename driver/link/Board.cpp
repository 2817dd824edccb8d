#include "link/CRavixSocket.h"

#include "base/Trace.h"
#include "scan/ScanFlags.h"
#include "scan/ScanTypes.h"

CRavixSocket::CRavixSocket()
{
    TraceLevel(1, "\n--------- In CRavixSocket()-------------");
}

CRavixSocket::~CRavixSocket()
{
    TraceLevel(1, "Destroying the board object");
    Close();
    TraceWrite("Object Destroyed");
}

void CRavixSocket::PtrTransfer(SSCAN_VOLTS_BUFF* pScanVoltsBuff, SSCAN_OBJ* pScanObj)
{
    TraceLevel(1, "Taking the application's scan records");
    m_pScanVoltsBuff = pScanVoltsBuff;
    m_pScanObj = pScanObj;
    m_Link.AttachRecords(pScanObj);
    pScanObj->bADRange = 0;
    pScanObj->bNewData = 0;
    SetScanStopped(*pScanObj, true);
}

int CRavixSocket::GetLastErrorCode()
{
    // A connection that died between commands shows up here: the empty frame
    // of command 0 fails to send, which closes the connection (23).
    const int32_t nState = m_nState;
    if (nState != COMMAND_IN_PROGRESS && nState != DISCONNECTED) m_Link.ProbeLink();
    return m_nLastError;
}

void CRavixSocket::SetErrorLog(std::unique_ptr<CErrorLogService> pErrorLog)
{
    m_pErrorLog = std::move(pErrorLog);
    m_Link.SetErrorLog(m_pErrorLog.get());
}

int CRavixSocket::SetChan(uint8_t bChan)
{
    TraceLevel(1, "Selecting channel %d", bChan);
    SSCAN_OBJ& obj = *m_pScanObj;
    if (IsExtendedType(obj.bScanType) && !IsScanStopped(obj)) {
        // An extended scan covers its table itself; the channel picks the
        // entry whose statistics it reports.
        m_Scan.Extended().SelectStatEntry(bChan);
        return NO_ECHO_COMMAND;
    }
    return m_Link.SetChan(bChan);
}
