// The driver's object for one registered board, as the registry holds it:
// the owner of the board's parts, each with its own header and its own
// threads told at its top:
//   m_Link      the command link: socket, frames, protocol, commands and
//               their reply buffer (link/BoardLink.h);
//   m_Scan      the scan session: ring, readers, statistics, trigger,
//               extended scan (scan/ScanSession.h);
//   m_pErrorLog the error-log part (errorlog/), reached from the link
//               through the interface of link/ErrorLogService.h;
//   m_pDelivery the deliveries (delivery/), one strategy per mode, reached
//               through the interface of link/ScanDelivery.h.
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
#include "link/ScanDelivery.h"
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
    std::unique_ptr<CScanDelivery> m_pDelivery;     // given at registration
    // The deliveries, or those that never run when the board has none.
    CScanDelivery& Delivery() { return m_pDelivery ? *m_pDelivery : NoScanDelivery(); }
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
    // After the stop: leave the event thread's list, or stop the callbacks.
    void LeaveDeliveryAfterStop();

    bool m_bScanStarted = false;
    // Set by the stop on the application's thread; the reading threads read
    // it to know that the stop token may come.
    std::atomic<bool> EndScanIssued{true};
    uint32_t m_dwFirstEndScan = 0;  // tick of the first stop call (monotonic)

    // Serialises a reading thread's pass over this board with the scan start
    // that resets the readers and with the closing of the socket, so a reader
    // never works on a socket that is being closed or on half-reset state.
    std::mutex m_ReaderLock;
    bool m_bReaderActive = false;      // under m_ReaderLock
    SPacketReadParams m_ReaderParams{}; // under m_ReaderLock: packet size, single channel

    // Serialises the deliveries of the application's thread with the network
    // event thread's reads and notifications (waits of at most DATA_LOCK_TIMEOUT_MS).
    plat::CTimedMutex m_hDataLock;
    // The application's callback, set before connecting.
    void (*m_pfnCallback)() = nullptr;
};
