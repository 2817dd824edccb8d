// The driver's object for one registered board, as the registry holds it:
// the owner of the board's parts, each with its own header and its own
// threads told at its top:
//   m_Link      the command link: socket, frames, protocol, commands and
//               their reply buffer (link/BoardLink.h);
//   m_Scan      the scan session: ring, readers, statistics, trigger,
//               extended scan (scan/ScanSession.h);
//   m_pErrorLog the error-log part (errorlog/), reached from the link
//               through the interface of link/ErrorLogService.h.
// What stays here ties them together: the board's state and last error,
// the records lent by the application, the delivery mode and the state the
// deliveries share with the scan start and stop.
//
// Threads: the application's thread owns the state, the records, the scan
// start and stop and every field below not marked otherwise; the registry
// sets the records once before the board is visible to any thread. The
// delivery mode is chosen before the first connect and only read after it.
// m_ReaderLock hands the socket and the readers to the reading thread of the
// board's mode while m_bReaderActive is set, and back for a close or a new
// start. m_hDataLock serialises the deliveries of the application's thread
// with the network event thread's reads and notifications.
#pragma once

#include "link/BoardLink.h"
#include "link/ErrorLogService.h"
#include "platform/Event.h"
#include "platform/TimedMutex.h"
#include "ravix/ravix.h"
#include "scan/ExtendedScan.h"
#include "scan/ScanPacketReader.h"
#include "scan/ScanSession.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

constexpr int DATA_LOCK_TIMEOUT_MS = 500;

class CRavixSocket final : public CLinkOwner {
public:
    CRavixSocket();
    ~CRavixSocket();
    CRavixSocket(const CRavixSocket&) = delete;
    CRavixSocket& operator=(const CRavixSocket&) = delete;

    // --- the parts ---
    CBoardLink m_Link{*this};
    CScanSession m_Scan;
    std::unique_ptr<CErrorLogService> m_pErrorLog;  // given at registration
    // Gives the board its error-log part (errorlog/ makes it).
    void SetErrorLog(std::unique_ptr<CErrorLogService> pErrorLog);
    // The error-log part's report file in strFolder (errorlog/); true when it was written.
    bool WriteErrorLogs(const std::string& strFolder, const char* pszMyIP);

    // --- registry and frame ---
    void PtrTransfer(SSCAN_VOLTS_BUFF* pScanVoltsBuff, SSCAN_OBJ* pScanObj);
    int GetLastErrorCode();  // probes the link first when connected and not busy
    bool HasRecords() const { return m_pScanObj && m_pScanVoltsBuff; }
    const char* IP() const { return m_Link.IP(); }

    std::atomic<int32_t> m_nState{DISCONNECTED};
    int32_t m_nLastError = NOT_CONNECTED;
    SSCAN_OBJ* m_pScanObj = nullptr;
    SSCAN_VOLTS_BUFF* m_pScanVoltsBuff = nullptr;

    // --- connection ---
    bool OpenConnection(const char* pszAddress, int nPort);
    void CloseConnection() override;
    void PauseBetweenPolls();
    plat::EWaitResult WaitConnected(int nMs);
    bool Create(unsigned nSocketPort, int nSocketType, long lEvent, const char* lpszSocketAddress);
    void Close();
    // Driver-created sockets, except in the one mode that uses the platform's own.
    bool UsesPlatformSocket() const { return m_bCallbackMode && !m_bEventThreadMode; }
    // The channel: in a running extended scan, the entry whose statistics
    // it reports; else the link's command.
    int SetChan(uint8_t bChan);

    bool m_bInOpenConnection = false;
    std::atomic<bool> m_bCallbackMode{true};
    std::atomic<bool> m_bEventThreadMode{false};
    std::unique_ptr<plat::CEvent> hCircBuffNotFullEvent;  // event-thread mode only
    std::atomic<bool> m_bEventsInWaitList{false};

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
    // The "Callback" mode's read straight from the socket, on the
    // application's timer.
    uint8_t m_CallbackReadBuff[RECV_BUFF_SIZE] = {};
    std::atomic<uint8_t> m_bPendingMsgs{0};
    std::atomic<bool> m_bMsgPending{false};
    std::atomic<bool> m_bThreadPosted{false};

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
