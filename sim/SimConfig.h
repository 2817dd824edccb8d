// Plain settings of one simulated board: signal models, digital inputs,
// error-log records and fault switches. No behaviour lives here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// ---- Signals ---------------------------------------------------------------

enum class ESignalMode {
    VOLTS,   // DC + sine + noise in volts, scaled by the board's input range
    COUNTS,  // a fixed raw count (offset binary) + noise in counts
    RAMP     // count = start + k * step for the k-th point of this input, 24-bit wrap
};

struct SSignal {
    ESignalMode eMode = ESignalMode::VOLTS;
    double fDcVolts = 0.0;       // VOLTS: DC level
    double fSineVolts = 0.0;     // VOLTS: sine amplitude (peak)
    double fSineHz = 0.0;        // VOLTS: sine frequency
    double fNoiseCounts = 0.0;   // VOLTS, COUNTS: Gaussian noise, standard deviation in counts
    uint32_t ulRawCount = 0x800000;   // COUNTS: offset binary, 0x800000 = 0 V
    uint32_t ulRampStart = 0;         // RAMP: count of the first point of a scan
    int32_t lRampStep = 1;            // RAMP: added per point of this input

    static SSignal Volts(double fDc, double fNoise = 0.0)
    {
        SSignal s;
        s.fDcVolts = fDc;
        s.fNoiseCounts = fNoise;
        return s;
    }
    static SSignal Sine(double fDc, double fAmp, double fHz, double fNoise = 0.0)
    {
        SSignal s = Volts(fDc, fNoise);
        s.fSineVolts = fAmp;
        s.fSineHz = fHz;
        return s;
    }
    static SSignal Counts(uint32_t ulCount, double fNoise = 0.0)
    {
        SSignal s;
        s.eMode = ESignalMode::COUNTS;
        s.ulRawCount = ulCount & 0xFFFFFF;
        s.fNoiseCounts = fNoise;
        return s;
    }
    static SSignal Ramp(uint32_t ulStart, int32_t lStep = 1)
    {
        SSignal s;
        s.eMode = ESignalMode::RAMP;
        s.ulRampStart = ulStart & 0xFFFFFF;
        s.lRampStep = lStep;
        return s;
    }
};

// One change of the digital inputs, in seconds after the start of each scan.
struct SDigInChange {
    double fAtSec = 0.0;
    uint8_t bValue = 0;
};

// ---- Network identity ------------------------------------------------------

struct SNetSettings {
    uint32_t ulIp = 0;          // first dotted number in the top byte; 0 = the listening address
    uint32_t ulMask = 0xFFFFFF00;
    uint32_t ulGateway = 0;
    uint8_t bDhcpTimeout = 0;   // seconds
};

// ---- Error log -------------------------------------------------------------

// Codes the board writes into its own log.
constexpr uint8_t LOG_CMD_CHKSUM = 0xE0;
constexpr uint8_t LOG_CMD_TIMEOUT = 0xE1;
constexpr uint8_t LOG_BUFFER_OVERFLOW = 0xF1;
constexpr uint8_t LOG_SCAN_STOPPED = 0xF4;
constexpr uint8_t LOG_SOCKET_DISCONNECT = 0xF7;
constexpr uint8_t LOG_DBG_INFO = 0xFC;
constexpr uint8_t LOG_RUN_TIME_ERROR = 0xFD;
constexpr uint8_t LOG_CAUSE_OF_RESTARTS = 0xFF;

constexpr std::size_t LOG_MEMORY_BYTES = 10000;  // a record takes 10 + text length

struct SLogRecord {
    uint8_t bMonth = 1, bDay = 1, bHour = 0, bMinute = 0, bSecond = 0;
    uint16_t usData = 0;
    uint8_t bCode = LOG_DBG_INFO;
    std::string strText;  // at most 255 bytes are kept
};

// ---- Faults ----------------------------------------------------------------

constexpr int ANY_COMMAND = -1;

enum class EAnswerFault {
    NONE,
    ECHO_CHECKSUM,    // the echo's checksum byte is wrong
    ECHO_STATUS,      // the echo carries status ulParam (e.g. 9, 25); with a non-zero status the
                      // board refuses the command: nothing else follows and nothing changes
    ECHO_COMMAND,     // the echo's command byte is ulParam (0: the command + 1); checksum consistent
    REPLY_CHECKSUM,   // the last checksum of the answer is wrong (reply; self-test text; last log record)
    HEADER_CHECKSUM,  // the self-test header's or the log header's checksum is wrong
    DELAY,            // the whole answer goes out ulParam ms late
    CUT,              // only the first ulParam bytes of the answer (echo included) go out
    NO_ANSWER,        // nothing goes out (the command still takes effect)
    NO_REPLY,         // the echo goes out, the reply after it does not
    STRAY_BYTES,      // ulParam stray bytes (0xEE) go out before the answer
    CLOSE,            // the board closes the connection (FIN) when the command arrives; no answer
    RESET             // the board resets the connection (RST) when the command arrives; no answer
};

// A fault of the answer to a command. nCmd selects the command code; ANY_COMMAND
// matches the next command the board answers (echo or log transfer). A fault
// that is not persistent applies to the next matching command only and is then
// used up; a persistent one applies to every matching command until cleared.
// Several faults may hit one answer. Named with nCmd 0x8A during a scan, the
// answer is the stop token (the held points go out before it as stream data).
struct SAnswerFault {
    EAnswerFault eKind = EAnswerFault::NONE;
    int nCmd = ANY_COMMAND;
    uint32_t ulParam = 0;
    bool bPersistent = false;
};

// Points ullFirst .. ullFirst + ullCount - 1 of every scan (counted from 0 at
// the scan start, in stream order); ullCount 0 = none, ALL_POINTS = to the end.
constexpr uint64_t ALL_POINTS = ~uint64_t(0);
struct SPointRange {
    uint64_t ullFirst = 0;
    uint64_t ullCount = 0;
    bool Contains(uint64_t k) const { return ullCount != 0 && k >= ullFirst && k - ullFirst < ullCount; }
};

// Stream faults; they hold until changed.
struct SStreamFaults {
    SPointRange badCheck;      // these points carry a wrong check value (the board's own sum stays right)
    SPointRange overflowBit;   // status bit 6 (sample buffer overflowed)
    SPointRange adFaultBit;    // status bit 7 (A/D chip corrupted)
    uint64_t ullCloseAfterPoints = 0;   // close the connection after this many points (0 = never)
    bool bResetNotClose = false;        // ... with RST instead of FIN
    bool bNoStopToken = false;          // a stop sends the held points but no 0x8A
    int32_t lAnnouncePoints = -1;       // scan-start reply announces (and the board uses) this many
                                        // points per packet; -1 = the board's own choice
    double fRateFactor = 1.0;           // < 1: a slow stream (points at rate * factor)
    uint32_t ulBurstPackets = 0;        // > 1: packets held back and sent this many at once
    uint32_t ulSplitAtByte = 0;         // > 0: each packet goes out in two parts split here ...
    uint32_t ulSplitPauseMs = 0;        // ... with this pause between them
    bool bFlood = false;                // stream as fast as the socket takes it, ignoring the rate
};

// Error-log transfer faults; they hold until changed.
struct SLogFaults {
    bool bBadHeaderChecksum = false;
    int32_t lBadRecordChecksum = -1;    // index of the record whose checksum is wrong
    int64_t llCutAfterBytes = -1;       // transfer stops after this many bytes
    int32_t lAnnounceRecords = -1;      // header announces this N (e.g. 1500) whatever follows
    int64_t llAnnounceBytes = -1;       // header announces this total S
};

struct SFaults {
    std::vector<SAnswerFault> vAnswer;
    SStreamFaults stream;
    SLogFaults log;
    bool bSilent = false;   // accepts the connection, records frames, never answers or streams
};

}  // namespace sim
