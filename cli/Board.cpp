#include "Board.h"

#include "Formats.h"
#include "Probe.h"
#include "StopSignals.h"

#include <cstring>

namespace cli {

namespace {

const char* const NO_ANSWER_TEXT = "the board took the connection but did not answer its self-test request (a board "
                                   "serves one connection: is another program connected to it?)";

}  // namespace

CBoard::CBoard(const SBoardAddr& addr)
    : m_Addr(addr), m_strLabel(addr.Label()), m_pObj(std::make_unique<SSCAN_OBJ>()),
      m_pVolts(std::make_unique<SSCAN_VOLTS_BUFF>())
{
    std::memset(m_pObj.get(), 0, sizeof(SSCAN_OBJ));
    std::memset(m_pVolts.get(), 0, sizeof(SSCAN_VOLTS_BUFF));
}

CBoard::~CBoard() { Close(); }

bool CBoard::Register(EMode eMode, void (*pfnCallback)(), std::string& strError)
{
    const CStopSignalsBlocked blocked;   // the driver may start its threads here
    if (!Pub_PtrTransfer(m_pVolts.get(), m_pObj.get())) {
        strError = "Pub_PtrTransfer failed: the driver takes at most 64 boards";
        return false;
    }
    m_bRegistered = true;
    if (IsEventThreadMode(eMode) && !Pub_NetworkEventThread(m_pObj.get())) {
        strError = "Pub_NetworkEventThread failed";
        return false;
    }
    const bool bOk = IsCallbackMode(eMode) ? Pub_SetCallBackFunc(m_pObj.get(), pfnCallback) : Pub_NoCallback(m_pObj.get());
    if (!bOk) {
        strError = IsCallbackMode(eMode) ? "Pub_SetCallBackFunc failed" : "Pub_NoCallback failed";
        return false;
    }
    return true;
}

bool CBoard::Open(std::string& strError)
{
    if (!Pub_OpenConnection(m_pObj.get(), m_Addr.strHost.c_str(), m_Addr.usPort)) {
        strError = "Pub_OpenConnection failed: no connection to " + m_Addr.strHost + ":" + std::to_string(m_Addr.usPort);
        return false;
    }
    m_bConnected = true;
    // The driver reads the firmware date while it connects. Without one the
    // board either names none in its report, or took the connection and
    // closed it (it serves one client), which the link probe shows.
    if (!Pub_IsFirmwareVersionGreaterThanEqualTo(m_pObj.get(), 1, 1, 1980) &&
        Pub_GetLastError(m_pObj.get()) == NOT_CONNECTED) {
        strError = NO_ANSWER_TEXT;
        Close();
        return false;
    }
    return true;
}

bool CBoard::Connect(std::string& strError)
{
    // The probe stands in for the driver's connect, which would try for
    // 30 s: its failure is named as the driver's would be, with the reason.
    if (ProbeNow(m_Addr.strHost, m_Addr.usPort, CONNECT_PROBE_TIME, strError) != EProbe::Open) {
        strError = ConnectFailed(strError);
        return false;
    }
    return Open(strError);
}

void CBoard::Close()
{
    if (m_bRegistered && m_bConnected) Pub_CloseConnection(m_pObj.get());
    m_bConnected = false;
}

std::string CommandFailed(const char* pszExport, int nCode)
{
    return std::string(pszExport) + " failed: " + ErrorText(nCode);
}

std::string ConnectFailed(const std::string& strReason)
{
    return CommandFailed("Pub_OpenConnection", NOT_CONNECTED) + ": " + strReason;
}

std::string CBoard::SelfTestFailed(const char* pszExport, int nCode)
{
    // No firmware date from the connect and no answer now: the board never
    // answered on this connection, however far the driver got.
    const bool bNoAnswer = nCode == NOT_CONNECTED || nCode == TIME_OUT;
    if (bNoAnswer && !Pub_IsFirmwareVersionGreaterThanEqualTo(m_pObj.get(), 1, 1, 1980)) return NO_ANSWER_TEXT;
    return CommandFailed(pszExport, nCode);
}

}  // namespace cli
