// One board as the tool drives it: its pair of records lent to the driver,
// its delivery mode, and the connection, opened only after a probe found
// the board taking connections.
#pragma once

#include "Args.h"

#include "ravix/ravix.h"

#include <chrono>
#include <memory>
#include <string>

namespace cli {

// How long the tool waits for a board to take a connection before it says
// so (the driver itself would try for 30 s).
constexpr std::chrono::milliseconds CONNECT_PROBE_TIME{10000};

class CBoard {
public:
    explicit CBoard(const SBoardAddr& addr);
    ~CBoard();
    CBoard(const CBoard&) = delete;
    CBoard& operator=(const CBoard&) = delete;

    const SBoardAddr& Addr() const { return m_Addr; }
    const std::string& Label() const { return m_strLabel; }
    SSCAN_OBJ* Obj() { return m_pObj.get(); }
    SSCAN_VOLTS_BUFF* Volts() { return m_pVolts.get(); }

    // Lends the records and sets the delivery mode; before any connection.
    bool Register(EMode eMode, void (*pfnCallback)(), std::string& strError);
    // Pub_OpenConnection; the caller has probed the board. False with the
    // reason; a board that took the connection but never answered (another
    // client holds it, say) counts as failed too.
    bool Open(std::string& strError);
    // Probe and open, waiting for the probe.
    bool Connect(std::string& strError);
    void Close();
    bool Connected() const { return m_bConnected; }
    // Why a self-test read failed, in the words Open uses for a board that
    // never answered when that is the case, else the export and the code.
    std::string SelfTestFailed(const char* pszExport, int nCode);

private:
    SBoardAddr m_Addr;
    std::string m_strLabel;
    std::unique_ptr<SSCAN_OBJ> m_pObj;
    std::unique_ptr<SSCAN_VOLTS_BUFF> m_pVolts;
    bool m_bRegistered = false;
    bool m_bConnected = false;
};

// "Pub_SetRate failed: NOT_CONNECTED (23)"
std::string CommandFailed(const char* pszExport, int nCode);
// A board that takes no connection, named as the driver's connect would be:
// "Pub_OpenConnection failed: NOT_CONNECTED (23): connection refused (...)".
std::string ConnectFailed(const std::string& strReason);

}  // namespace cli
