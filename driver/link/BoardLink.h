// The board's command link: its TCP socket, the frames, the command
// protocol with its own reply buffer, and the board's commands.
//
// Threads: the application's thread owns the link. Every command runs on
// it inside an export, and COMMAND_IN_PROGRESS keeps a second one out, so
// the reply buffer, the send buffer, the result, the failed-command flag,
// the address texts, the firmware date and the last digital output are
// that thread's alone. The socket itself is lent to the reading thread of
// the board's mode while a scan runs: the reader uses it only under the
// board's reader lock, and the socket is created and closed under the same
// lock. A command that finds the link lost closes it through the owner.
#pragma once

#include "link/ErrorLogService.h"
#include "platform/AsyncSocket.h"
#include "ravix/ravix.h"

#include <cstdint>
#include <string>

constexpr int RECV_BUFF_SIZE = 2048;
constexpr int SEND_BUFF_SIZE = 256;
constexpr int IP_TEXT_SIZE = 100;
constexpr int COMMAND_TIMEOUT_MS = 10000;  // sending a frame, a reply, flushing stray bytes
// After a stop the board sends the points it still holds, then the token,
// within this time.
constexpr uint32_t STOP_DEADLINE_MS = 2000;

// What the link asks of the board that owns it: a command found the link
// lost (a send or receive failed, or the board closed its end).
class CLinkOwner {
public:
    virtual void CloseConnection() = 0;

protected:
    ~CLinkOwner() = default;
};

class CBoardLink : public plat::CAsyncSocket {
public:
    explicit CBoardLink(CLinkOwner& owner) : m_Owner(owner) {}

    // The application's records, lent at registration; the commands write
    // the board's answers into them.
    void AttachRecords(SSCAN_OBJ* pScanObj) { m_pScanObj = pScanObj; }
    // The board's error-log part, whose log requests a self-test read carries out.
    void SetErrorLog(CErrorLogService* pErrorLog) { m_pErrorLog = pErrorLog; }

    // --- the address ---
    const char* IP() const { return m_strIP.c_str(); }
    void SetIP(const char* pszAddress) { m_strIP = pszAddress; }
    void ForgetIP() { m_strIP = "?.?.?.?"; }
    // A connect succeeded: the address the configuration's log requests
    // name, and the digital outputs as the board has them after a connect.
    void SetConnected(const char* pszAddress);
    const char* ConnectedIP() const { return m_szIP; }

    // --- protocol ---
    int SendCmd(uint8_t bCmd, const uint8_t* pSendStrBuff, uint8_t bLen);
    int ChkCmdEcho(uint8_t bCmd);
    int RecvResponse(int nLen);
    int Flush_Socket_Receive_Buffer();
    bool Get_Bytes_From_Socket(uint8_t* pBuffer, int nCount, int nFlags);
    void ProbeLink();
    // The sequence of every command with an echo: flush, mark, send, echo, reply.
    int RunEchoedCommand(uint8_t bCmd, const uint8_t* pData, uint8_t bLen, int nReplyLen);

    // --- the scan start exchange ---
    // Flush, send, echo, 3-byte reply; stops the board again when the start
    // was sent but not confirmed.
    int SendScanStart(uint8_t bScanType, const uint8_t* pData, uint8_t bLen);
    // Stops a stream nobody will read and discards what the board still sends.
    void StopUnreadStream();
    // A started scan whose announced packet the driver cannot hold: stop it.
    int RefuseStartedScan(uint32_t ulAnnounced);

    // The last reply, and the room the commands build their data in.
    const uint8_t* Reply() const { return m_RecvBuff; }
    uint8_t* SendData() { return m_SendStrBuff; }
    // The result of the command step last run.
    int Result() const { return m_nResult; }
    void SetResult(int nResult) { m_nResult = nResult; }
    // Set while a command's answer is not complete: the next command's
    // flush discards what the board still sends.
    bool CommandFailed() const { return Prev_Command_Failed; }
    void SetCommandFailed(bool bFailed) { Prev_Command_Failed = bFailed; }

    // --- measurement and output commands ---
    int SetRate(double* pfRate);
    // The channel outside a running extended scan.
    int SetChan(uint8_t bChan);
    void WaitChanSetTm();
    int SetDigOut(uint8_t bValue);
    int SetMaskedDigOut(uint8_t bMask, uint8_t bValue);
    int GetPolledConv(double* pfCovReading, uint8_t* pbLastDigIn);
    int OfsCal(double* pfOfsReading);
    int FsCal(double* pfFsReading);
    int Calibrate(uint8_t bCmd, double* pfReading);  // offset or full scale

    // --- clock, network and self-test commands ---
    int SetRTC();
    int SetNewIPAddre(uint32_t ulIP, uint32_t ulMask, uint32_t ulGateway, uint8_t bDhcpTimeout);
    int GetSelfTestRst(char* pszRetString);
    int GetSelfTestRst2(char* pszRetString);
    int TestPins();
    int ReadSelfTest(uint8_t bCmd, char* pszRetString);  // 0x92 or 0xA5
    bool ReadFirmwareVersion();
    void CheckOldFirmware();
    // The firmware date from the self-test report, after a connect.
    void ReadFirmwareDate();
    void ForgetFirmwareVersion() { m_strFirmwareVersion.clear(); }
    bool IsFirmwareVersionGreaterThanEqualTo(int nMonth, int nDay, int nYear) const;
    bool OldFirmware() const { return m_bOldFirmware; }

private:
    CLinkOwner& m_Owner;
    SSCAN_OBJ* m_pScanObj = nullptr;
    CErrorLogService* m_pErrorLog = nullptr;
    std::string m_strIP = "?.?.?.?";
    char m_szIP[IP_TEXT_SIZE] = {};
    std::string m_strFirmwareVersion;
    bool m_bOldFirmware = false;
    uint8_t m_bLastDigOut = 0;
    uint8_t m_RecvBuff[RECV_BUFF_SIZE] = {};
    uint8_t m_SendStrBuff[SEND_BUFF_SIZE] = {};
    int m_nResult = 0;
    bool Prev_Command_Failed = false;
};
