// A simulated Vorla board: one TCP listener that serves one connection at a
// time and answers the board's commands and streams its scans. Boards of one
// process share a single network thread, so many of them cost little.
//
// Every method is thread-safe and may be called while the board runs; a
// setting takes effect from the next command or point that it concerns.
//
//   sim::CSimBoard board;
//   board.Start("127.0.0.1", 0);            // port 0: ephemeral
//   board.SetSignal(0, sim::SSignal::Volts(1.25));
//   ... connect to board.Port() ...
//   board.WaitForCommand(0x87, 2000);
//   board.Received();                        // every frame with its time
#pragma once

#include "SimConfig.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

struct SReceivedFrame {
    std::chrono::steady_clock::time_point tWhen;
    std::vector<uint8_t> vBytes;   // the frame as the board parsed it (command, length, data, checksum)
    bool bChecksumOk = true;       // false: the board ignored it (and logged ERROR_CMD_CHKSUM)
};

class CSimBoard {
public:
    CSimBoard();
    ~CSimBoard();   // stops the board
    CSimBoard(const CSimBoard&) = delete;
    CSimBoard& operator=(const CSimBoard&) = delete;

    // ---- Life ----
    // Listens on strAddress (dotted IPv4) and usPort (0 = ephemeral). False on
    // failure, with StartError() saying why and StartErrno() the errno.
    bool Start(const std::string& strAddress = "127.0.0.1", uint16_t usPort = 0);
    void Stop();   // closes the listener and the connection; the settings stay
    bool Running() const;
    uint16_t Port() const;            // the bound port (after Start)
    std::string Address() const;      // the listening address
    std::string StartError() const;
    int StartErrno() const;

    // ---- Identity and configuration ----
    void SetFirmwareDate(const std::string& strDate);   // "mm-dd-yyyy"; default "01-29-2008"
    void SetClockOffset(int64_t llSeconds);   // board clock minus the PC's local clock (-90: 90 s behind)
    int64_t ClockOffset() const;              // changed by the set-clock command too
    void SetMac(const std::array<uint8_t, 6>& mac);
    void SetNetSettings(const SNetSettings& net);   // as reported by the self-test
    SNetSettings NetSettings() const;               // changed by the network command
    void SetInputRange(uint8_t bCode);              // 0..7; scales volts signals
    uint8_t InputRange() const;
    void SetBoardCfg(const std::array<uint8_t, 3>& cfg);   // bytes 5..7 of the rate reply
    std::array<uint8_t, 3> BoardCfg() const;
    void SetCorruptedLogMemory(bool bOn);       // adds "Corrupted Log Memory" to the self-test
    void SetSelfTestText(const std::string& strText);   // replaces the generated report
    void ClearSelfTestText();                   // back to the generated report
    void SetSelfTestLength(int32_t lAnnounced); // header announces this L (text cut or padded
                                                // with blanks to L); -1 = the text's length
    void SetPinTestFails(bool bFails);          // pin test status 25 instead of 0
    void SetCalibrationCounts(uint32_t ulOffset, uint32_t ulFullScale);   // replies of 0x82 / 0x83

    // ---- Signals (channels 0..7; sub-channels of AD0 / AD1: input 0 or 1, sub 0..15) ----
    void SetSignal(uint8_t bChannel, const SSignal& sig);
    void SetSubSignal(uint8_t bInput, uint8_t bSub, const SSignal& sig);   // falls back to the channel's
    void SetNoiseSeed(uint64_t ullSeed);        // the noise restarts from the seed at every scan start
    void SetDigitalInputs(uint8_t bValue);      // constant inputs
    void SetDigitalInputSchedule(uint8_t bInitial, const std::vector<SDigInChange>& vChanges,
                                 double fRepeatSec = 0.0);

    // ---- Board state seen from outside ----
    double Rate() const;              // conversions per second the board runs at
    uint8_t Channel() const;          // channel of single conversions and single-channel scans
    uint8_t DigitalOutputs() const;   // last value of the output command
    bool Connected() const;
    bool Scanning() const;
    uint64_t PointsStreamed() const;  // points put out in the current or last scan
    uint32_t ScansStarted() const;
    uint32_t ConnectionsAccepted() const;   // served connections (a second client is not counted)
    uint32_t ConnectionsRejected() const;   // second clients accepted and closed at once

    // ---- Error-log memory ----
    bool AddLogRecord(const SLogRecord& rec);   // false when the 10000-byte memory is full
    void ClearLog();
    void SetLogEnabled(bool bOn);               // the board's own records (default on)
    bool LogEnabled() const;
    std::vector<SLogRecord> LogRecords() const;

    // ---- Faults ----
    void SetFaults(const SFaults& faults);      // whole
    SFaults Faults() const;
    void UpdateFaults(const std::function<void(SFaults&)>& fn);   // by field, under the board's lock
    void AddAnswerFault(const SAnswerFault& fault);
    void SetStreamFaults(const SStreamFaults& faults);
    void SetLogFaults(const SLogFaults& faults);
    void SetSilent(bool bOn);
    void ClearFaults();
    // The listener stops taking connections: it stays bound, its backlog is
    // held full by the board's own idle connections, so a client's SYN is
    // dropped and its connect times out. Off again: connections are taken.
    void SetUnreachable(bool bOn);
    void DropConnection(bool bReset);           // close (or RST) the current connection now
    void InjectBytes(const std::vector<uint8_t>& vBytes);   // send these bytes now, unasked

    // ---- What the board received (the first 100000 frames since the last clear) ----
    std::vector<SReceivedFrame> Received() const;
    void ClearReceived();
    bool WaitForFrames(std::size_t nCount, int nTimeoutMs) const;   // at least nCount recorded
    bool WaitForCommand(uint8_t bCmd, int nTimeoutMs) const;        // a frame with this code recorded
    bool WaitForConnection(int nTimeoutMs) const;
    bool WaitForDisconnect(int nTimeoutMs) const;
    bool WaitForPoints(uint64_t ullCount, int nTimeoutMs) const;    // PointsStreamed() >= ullCount
    bool WaitForScanning(bool bScanning, int nTimeoutMs) const;
    // Every byte the board queued (answers, stream, injected bytes) has been
    // handed to its socket.
    bool WaitForOutputSent(int nTimeoutMs) const;

    // Called on the network thread with one line per frame received and
    // answer sent (for --verbose); must not call back into this board.
    void SetTraceSink(std::function<void(const std::string&)> fn);

    struct CImpl;

private:
    std::shared_ptr<CImpl> m_pImpl;
};

}  // namespace sim
