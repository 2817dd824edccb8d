// The driver's object for one registered board: its TCP connection, the
// command protocol, the board commands, and the scan, ring-buffer and
// delivery state. The operations live in the files of their areas
// (link/, delivery/, errorlog/); this header is where they meet.
#pragma once

#include "link/ErrorLogService.h"
#include "platform/AsyncSocket.h"
#include "platform/Event.h"
#include "platform/TimedMutex.h"
#include "ravix/ravix.h"
#include "scan/ExtendedScan.h"
#include "scan/ScanPacketReader.h"
#include "scan/ScanSession.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

constexpr int RECV_BUFF_SIZE = 2048;
constexpr int SEND_BUFF_SIZE = 256;
constexpr int IP_TEXT_SIZE = 100;
constexpr int COMMAND_TIMEOUT_MS = 10000;  // sending a frame, a reply, flushing stray bytes
constexpr int DATA_LOCK_TIMEOUT_MS = 500;

class CRavixSocket : public plat::CAsyncSocket {
public:
    CRavixSocket();
    ~CRavixSocket() override;

    // --- registry and frame ---
    void PtrTransfer(SSCAN_VOLTS_BUFF* pScanVoltsBuff, SSCAN_OBJ* pScanObj);
    int GetLastErrorCode();  // probes the link first when connected and not busy
    bool HasRecords() const { return m_pScanObj && m_pScanVoltsBuff; }

    std::atomic<int32_t> m_nState{DISCONNECTED};
    int32_t m_nLastError = NOT_CONNECTED;
    SSCAN_OBJ* m_pScanObj = nullptr;
    SSCAN_VOLTS_BUFF* m_pScanVoltsBuff = nullptr;

    // --- connection ---
    bool OpenConnection(const char* pszAddress, int nPort);
    void CloseConnection();
    void PauseBetweenPolls();
    plat::EWaitResult WaitConnected(int nMs);
    bool Create(unsigned nSocketPort, int nSocketType, long lEvent, const char* lpszSocketAddress);
    void Close() override;
    // Driver-created sockets, except in the one mode that uses the platform's own.
    bool UsesPlatformSocket() const { return m_bCallbackMode && !m_bEventThreadMode; }

    std::string m_strIP = "?.?.?.?";
    char m_szIP[IP_TEXT_SIZE] = {};
    bool m_bInOpenConnection = false;
    std::atomic<bool> m_bCallbackMode{true};
    std::atomic<bool> m_bEventThreadMode{false};
    std::unique_ptr<plat::CEvent> hCircBuffNotFullEvent;  // event-thread mode only
    std::atomic<bool> m_bEventsInWaitList{false};
    std::string m_strFirmwareVersion;
    bool m_bOldFirmware = false;
    uint8_t m_bLastDigOut = 0;

    // --- protocol ---
    int SendCmd(uint8_t bCmd, const uint8_t* pSendStrBuff, uint8_t bLen);
    int ChkCmdEcho(uint8_t bCmd);
    int RecvResponse(int nLen);
    int Flush_Socket_Receive_Buffer();
    bool Get_Bytes_From_Socket(uint8_t* pBuffer, int nCount, int nFlags);
    void ProbeLink();
    // The sequence of every command with an echo: flush, mark, send, echo, reply.
    int RunEchoedCommand(uint8_t bCmd, const uint8_t* pData, uint8_t bLen, int nReplyLen);

    uint8_t m_RecvBuff[RECV_BUFF_SIZE] = {};
    uint8_t m_SendStrBuff[SEND_BUFF_SIZE] = {};
    int m_nResult = 0;
    bool Prev_Command_Failed = false;

    // --- measurement and output commands ---
    int SetRate(double* pfRate);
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
    bool IsFirmwareVersionGreaterThanEqualTo(int nMonth, int nDay, int nYear) const;

    // --- scans ---
    int StartScan(uint8_t bScanType, uint8_t bChanOrCount);
    void ArmTrigger(uint8_t bInput, uint8_t bEdge);
    int EndScan();
    int GetScanTime(char* pszStart, char* pszStop, double* pfSeconds);
    void ResetScanDataObj(uint8_t bType, uint8_t bChanOrCount, uint8_t bAvg, double fRate);
    void ResetMinMax();
    int ExtendedScan(const SExtendedRequest& request);
    // Scan-start bookkeeping shared by normal and extended starts; 0 or 17.
    int BeginScanState();
    // The start exchange (flush, send, echo, 3-byte reply); stops the board
    // again when the start was sent but not confirmed.
    int SendScanStart(uint8_t bScanType, const uint8_t* pData, uint8_t bLen);
    // Stops a stream nobody will read and discards what the board still sends.
    void StopUnreadStream();
    // A started scan whose announced packet the driver cannot hold: stop it.
    int RefuseStartedScan(uint32_t ulAnnounced);
    // After the stop: leave the event thread's list, or stop the callbacks.
    void LeaveDeliveryAfterStop();

    bool m_bScanStarted = false;
    std::atomic<bool> EndScanIssued{true};
    std::atomic<bool> m_bDeliverToCallback{false};
    uint32_t m_dwStopDeadline = 0;
    uint32_t m_dwFirstEndScan = 0;  // tick of the first stop call (monotonic)

    // The scan session: ring, readers, statistics, trigger, extended scan
    // (its threads are told in scan/ScanSession.h).
    CScanSession m_Scan;

    // Serialises a reading thread's pass over this board with the scan start
    // that resets the readers and with the closing of the socket, so a reader
    // never works on a socket that is being closed or on half-reset state.
    std::mutex m_ReaderLock;
    bool m_bReaderActive = false;      // under m_ReaderLock
    SPacketReadParams m_ReaderParams{}; // under m_ReaderLock: packet size, single channel

    // Reads what the board has sent into the ring, a bounded number of
    // packets (poll thread); 0 nothing, 1 stored, 2 ring full. *pbScanning:
    // the board has a scan being read, so the thread must come back.
    int PollReadPacket(bool* pbScanning);
    int PollReadPacket()
    {
        bool bScanning = false;
        return PollReadPacket(&bScanning);
    }

    // --- delivery ---
    bool ReadScanData(uint32_t* pulCount);
    bool Get_ScanData();
    void AckBufferFull();  // a consumer made room: clear the flag, wake the reader

    plat::CTimedMutex m_hDataLock;
    void (*m_pfnCallback)() = nullptr;
    std::atomic<uint8_t> m_bPendingMsgs{0};
    std::atomic<bool> m_bMsgPending{false};
    std::atomic<bool> m_bThreadPosted{false};

    const char* IP() const { return m_strIP.c_str(); }

    // --- the board's error-log part (errorlog/), given at registration ---
    std::unique_ptr<CErrorLogService> m_pErrorLog;
    // The part's report file in strFolder (errorlog/); true when it was written.
    bool WriteErrorLogs(const std::string& strFolder, const char* pszMyIP);

    // --- event thread and callbacks ---
    // What one read of the network event thread found.
    struct SEventRead {
        int nResult = 0;          // 0, 1 or 2 as ReadDataPointsFromNetwork
        bool bGone = false;       // socket closed by the driver or ended by the board: waiting on it would spin
        bool bTokenHeld = false;  // a lone stop token is pending
        uint32_t ulBytes = 0;     // bytes taken from the socket
        uint32_t ulSincePreviousMs = 0;  // since the board's previous read
    };
    // The network event thread's read after the socket became readable (or,
    // with bResume, after the ring's not-full event: the event is reset
    // first), with the tick of the thread's wake-up. Under m_ReaderLock.
    void EventReadPoints(bool bResume, uint32_t dwNow, SEventRead* pRead);
    int EventReadPoints(bool bResume, bool* pbGone);
    // A lone stop token quiet for more than 2000 ms ends the scan.
    // *pbTokenHeld: a lone token is still pending (not yet quiet long enough).
    bool CheckStopToken(uint32_t dwNow, bool* pbTokenHeld);
    bool CheckStopToken();
    // The event thread's notification for a board that has points: true
    // when one is due (callback mode, none on its way), with the flags of a
    // posted notification already set; the caller holds m_hDataLock and
    // posts it. UndoScanNotify takes the flags back when the post failed.
    bool MarkScanNotify();
    void UndoScanNotify();
    // The descriptors the event thread waits on, taken under m_ReaderLock;
    // false when the board has no scan to wait for. *pbTokenHeld: a lone stop
    // token is already pending.
    bool WaitDescriptors(int* phSocket, int* phNotFull, char* pszIP, std::size_t nIPSize, bool* pbTokenHeld);
    // The notification's handling on the application's thread: true when
    // a delivery is in the records and the callback is due.
    bool OnCallbackMessage();
    // The "Callback" mode's read, straight from the socket, with the
    // callback. False when the board has no scan being read (stopped, or
    // its connection closed), so the timer need not come back for it.
    bool SingleThreadCallback();
};
