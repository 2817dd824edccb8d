// The board's inner working without sockets: it takes the bytes the driver
// sends and the passing of time, and fills an output queue with echoes,
// replies, transfers and scan packets. The caller serialises every call.
#pragma once

#include "AnswerFaults.h"
#include "BoardClock.h"
#include "BoardRate.h"
#include "ErrorLog.h"
#include "OutQueue.h"
#include "PointStream.h"
#include "SimBoard.h"
#include "SimConfig.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

constexpr int CMD_TIMEOUT_MS = 1000;            // a frame left incomplete this long is dropped
constexpr std::size_t BOARD_BUFFER_BYTES = 256 * 1024;   // unsent stream the board can hold
constexpr std::size_t FLOOD_LOW_BYTES = 64 * 1024;       // flood mode refills below this
constexpr uint32_t MAX_PACKETS_PER_TICK = 1000;          // bounded work per service call
constexpr std::size_t MAX_RECORDED_FRAMES = 100000;     // the record of received frames stops there
constexpr uint8_t STATUS_INVALID_COMMAND = 10;
constexpr uint8_t STATUS_SET_RATE_FAILURE = 8;
constexpr uint8_t STATUS_PIN_FAULT = 25;

struct SBoardSettings {
    std::string strFirmwareDate = "01-29-2008";
    int64_t llClockOffset = 0;
    std::optional<std::array<uint8_t, 6>> optMac;   // none: made from the listening address and port
    SNetSettings net;
    uint8_t bRange = 1;   // +-5 V, the code a program stores for the full scale of 5.0 the report states
    std::array<uint8_t, 3> cfg{0, 0, 0};
    bool bCorruptedLog = false;
    bool bTextOverride = false;
    std::string strText;
    int32_t lAnnouncedLength = -1;
    bool bPinFails = false;
    uint32_t ulOffsetCount = 0x800003;
    uint32_t ulFullScaleCount = 0xFFFFF0;
    SSignalSet signals;
    uint64_t ullSeed = 1;
    uint8_t bDigInInitial = 0;
    std::vector<SDigInChange> vDigIn;
    double fDigInRepeatSec = 0.0;   // 0: the schedule runs once per scan
    bool bLogEnabled = true;
    SFaults faults;
};

class CBoardEngine {
public:
    CBoardEngine();

    SBoardSettings& Settings() { return m_set; }
    const SBoardSettings& Settings() const { return m_set; }
    CLogMemory& Log() { return m_log; }
    const CLogMemory& Log() const { return m_log; }
    COutQueue& Out() { return m_out; }
    void SetListenAddress(uint32_t ulIp, uint16_t usPort)
    {
        m_ulListenIp = ulIp;
        m_usListenPort = usPort;
    }
    void SetTracing(bool bOn) { m_bTracing = bOn; }
    std::vector<std::string>& TraceLines() { return m_vTrace; }
    void DigInScheduleChanged(TimePoint now) { m_tDigInBase = now; }

    void OnConnect(TimePoint now);
    void OnDisconnect(TimePoint now);
    void OnBytes(const uint8_t* p, std::size_t n, TimePoint now);
    // Streams the points that are due and drops a frame left incomplete.
    void OnTime(TimePoint now);
    // When OnTime next has work; TimePoint::max() when none.
    TimePoint NextWake(TimePoint now) const;

    // State for the outside.
    double Rate() const { return m_rate.fRate; }
    uint8_t Channel() const { return m_bChannel; }
    uint8_t DigOut() const { return m_bDigOut; }
    bool Connected() const { return m_bConnected; }
    bool Scanning() const { return m_bScanning; }
    uint64_t PointsStreamed() const { return m_ullPointsStreamed; }
    uint32_t ScansStarted() const { return m_ulScansStarted; }
    std::vector<SReceivedFrame>& Received() { return m_vReceived; }
    const std::vector<SReceivedFrame>& Received() const { return m_vReceived; }

private:
    void Record(const uint8_t* p, std::size_t n, bool bOk, TimePoint now);
    void OnFrame(const uint8_t* p, std::size_t n, TimePoint now);
    bool Execute(uint8_t bCmd, const uint8_t* pData, std::size_t nData, SAnswer& a, TimePoint now);
    void ExecuteWhileScanning(uint8_t bCmd, const uint8_t* pData, std::size_t nData, TimePoint now);
    void StartScan(uint8_t bCmd, const uint8_t* pData, std::size_t nData, SAnswer& a, TimePoint now);
    void StopScan(TimePoint now, SAnswer& a);
    void EndScan(TimePoint now);
    void EmitPacket(uint32_t ulPoints, TimePoint now);
    void StreamDue(TimePoint now, bool bIgnoreBurst);
    double EffectiveRate() const;
    double ElapsedPoints(TimePoint now) const;
    SNaiveTime BoardNow() const;
    uint8_t DigInNow(TimePoint now) const;
    void OwnLog(uint8_t bCode, uint16_t usData, const std::string& strText);
    void Trace(const std::string& str);
    void TraceBytes(const char* pszWhat, const uint8_t* p, std::size_t n);

    SBoardSettings m_set;
    CLogMemory m_log;
    COutQueue m_out;
    std::vector<SReceivedFrame> m_vReceived;
    std::vector<std::string> m_vTrace;
    bool m_bTracing = false;
    uint32_t m_ulListenIp = 0x7F000001;
    uint16_t m_usListenPort = 23;
    TimePoint m_tBoot;

    SBoardRate m_rate;
    uint8_t m_bChannel = 0;
    uint8_t m_bDigOut = 0;
    bool m_bConnected = false;
    std::array<uint64_t, 8> m_aPollIndex{};
    CNoise m_pollNoise;

    std::vector<uint8_t> m_vIn;
    TimePoint m_tLastIn{};

    bool m_bScanning = false;
    uint8_t m_bScanCmd = 0;
    std::vector<SSource> m_vPositions;
    uint32_t m_ulPacketPoints = 1;
    double m_fPointRate = 0.0;   // points per second before the slow-stream factor
    TimePoint m_tScanStart{};
    TimePoint m_tDigInBase{};
    CStreamGenerator m_gen;
    uint64_t m_ullPointsStreamed = 0;
    uint32_t m_ulScansStarted = 0;
    bool m_bOverflowPending = false;
    bool m_bInOverflow = false;
    uint64_t m_ullScanStartCounter = 0;
    uint64_t m_ullScanStopCounter = 0;
    std::vector<uint8_t> m_vPacket;
};

}  // namespace sim
